/*
 * Keeps the bindings' registrations as data: classes by name, each with its members. Class finds
 * or creates an entry, and Add and Doc go through it, so a member or a sentence may arrive before
 * its class is bound. Describe builds a raw member and hands it to Add.
 */
#include "engine/script/Api.h"

namespace engine::script {

ApiClass& ApiRegistry::Class(std::string_view name, ClassKind kind, const TypeTag* tag) {
    auto it = classes.find(name);
    if (it == classes.end()) {
        it = classes.emplace(std::string(name), ApiClass{}).first;
        it->second.name = std::string(name);
        it->second.kind = kind;
    } else if (kind != ClassKind::Table) {
        // A table that first appeared as the home of a function becomes the class bound there.
        if (it->second.kind == ClassKind::Table) it->second.kind = kind;
    }
    // Add and Doc pass no tag, which must not erase one set by an earlier binding.
    if (tag) it->second.tag = tag;
    return it->second;
}

ApiClass* ApiRegistry::Find(std::string_view name) {
    const auto it = classes.find(name);
    return it == classes.end() ? nullptr : &it->second;
}

// The returned reference points into the class's vector, so a later Add to the same class can
// invalidate it.
ApiMember& ApiRegistry::Add(std::string_view className, ApiMember member) {
    ApiClass& c = Class(className, ClassKind::Table);
    // Constructors and overload forms skip the search and are appended, so two forms of one name
    // give two records.
    if (member.kind != MemberKind::Constructor && !member.overload) {
        for (ApiMember& existing : c.members) {
            if (existing.name == member.name && existing.kind == member.kind) {
                // A property's setter joins its getter; anything else is a new registration of the
                // same member, which replaces the record as it replaces the function.
                if (member.kind == MemberKind::Property && !member.result) {
                    // A property without a result type counts as the setter: only the flag is
                    // kept, and the getter's type and doc stay.
                    existing.writable = true;
                    return existing;
                }
                // Saved before the assignment overwrites it, so registering again without a doc
                // keeps the old sentence.
                std::string doc = std::move(existing.doc);
                existing = std::move(member);
                if (existing.doc.empty()) existing.doc = std::move(doc);
                return existing;
            }
        }
    }
    c.members.push_back(std::move(member));
    return c.members.back();
}

void ApiRegistry::Describe(std::string_view className, std::string_view member, MemberKind kind,
                           std::string_view signature, std::string_view doc) {
    ApiMember m;
    m.name = std::string(member);
    m.kind = kind;
    m.raw = true;
    m.signature = std::string(signature);
    m.doc = std::string(doc);
    Add(className, std::move(m));
}

void ApiRegistry::Doc(std::string_view className, std::string_view member, std::string_view text) {
    ApiClass& c = Class(className, ClassKind::Table);
    if (member.empty()) {
        c.doc = std::string(text);
        return;
    }
    // Searched from the back, so among several forms of one name the latest gets the sentence; an
    // unknown name changes nothing.
    for (auto it = c.members.rbegin(); it != c.members.rend(); ++it) {
        if (it->name == member) {
            it->doc = std::string(text);
            return;
        }
    }
}

namespace detail {

std::string BoundName(const TypeTag& tag) {
    const std::string_view name(tag.name);
    return name == "?" ? std::string("userdata") : std::string(name);
}

}  // namespace detail

}  // namespace engine::script
