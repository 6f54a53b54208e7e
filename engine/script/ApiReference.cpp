/*
 * Renders an ApiRegistry as one Markdown document: the caller's opening sections, a heading with
 * tables for each class that has content, a table of callback shapes, and the caller's closing
 * sections. Signatures are built here by calling the type-name functions stored in each member, so
 * the registry should be complete before writing starts. The registry is only read, and its sorted
 * map gives the classes a fixed order by name, whatever order they were bound in.
 */
#include "engine/script/ApiReference.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace engine::script {

namespace {

// A bare '|' would end the Markdown table cell, so "nil|boolean" becomes "nil\|boolean". Needed
// for text placed in table rows, not for paragraphs.
std::string Escape(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// Two parameters and a result give, for example, "(integer, string) -> number"; no parameters give
// "()".
std::string ParamList(const ApiMember& m) {
    std::string out = "(";
    for (std::size_t i = 0; i < m.params.size(); ++i) {
        if (i) out += ", ";
        out += m.params[i]();
    }
    out += ")";
    if (m.result) {
        const std::string r = m.result();
        // A result type may have an empty name, as void does; the arrow is then left out.
        if (!r.empty()) out += " -> " + r;
    }
    return out;
}

const char* KindText(const ApiMember& m) {
    switch (m.kind) {
        case MemberKind::Constructor:
            return "constructor";
        case MemberKind::Method:
            return "method";
        case MemberKind::Static:
            return "static";
        case MemberKind::Property:
            // Describe takes no setter information, so a raw property is not labelled read only:
            // its flag would be false either way.
            return m.raw ? "property" : (m.writable ? "property" : "property (read only)");
        case MemberKind::Constant:
            return "constant";
        case MemberKind::Function:
            return "function";
    }
    return "";
}

// How a call is written: obj:Name(...), Class.Name(...), obj.name.
std::string Usage(const ApiClass& c, const ApiMember& m) {
    // Members of "_G" are called by bare name, so the default case drops the dot for them: `print`
    // rather than `.print`.
    switch (m.kind) {
        case MemberKind::Method:
            return "`:" + m.name + "`";
        case MemberKind::Property:
            return "`." + m.name + "`";
        default:
            return "`" + std::string(c.name == "_G" ? "" : ".") + m.name + "`";
    }
}

std::string Signature(const ApiMember& m) {
    // Raw members come first because they carry their signature as text and have no type functions
    // to call.
    if (m.raw) return m.signature;
    // A property or constant has no call form, so its value type alone is shown, such as "number".
    if (m.kind == MemberKind::Property || m.kind == MemberKind::Constant) return m.result ? m.result() : "";
    return ParamList(m);
}

const char* ClassKindText(const ApiClass& c) {
    switch (c.kind) {
        case ClassKind::Class:
            return "class";
        case ClassKind::ValueType:
            return "value type";
        case ClassKind::Enum:
            return "enum";
        case ClassKind::Table:
            return "table";
    }
    return "";
}

// Every callback shape a member takes or returns, and where.
std::map<std::string, std::set<std::string>> Callbacks(const ApiRegistry& api) {
    // Keyed by shape, with users as "Class.Member" in a set, so overloads taking the same callback
    // are listed once and both levels come out sorted.
    std::map<std::string, std::set<std::string>> out;
    for (const auto& entry : api.Classes()) {
        // A named copy: clang 14 cannot capture a structured binding in the lambda below.
        const std::string& name = entry.first;
        for (const ApiMember& m : entry.second.members) {
            if (m.raw) continue;
            auto note = [&](const std::string& type) {
                // Searches the whole name, so a callback nested in another type, such as
                // "fun(integer)[]", is noted too.
                const auto at = type.find("fun(");
                if (at == std::string::npos) return;
                std::string shape = type;
                if (!shape.empty() && shape.back() == '?') shape.pop_back();
                out[shape].insert(name + "." + m.name);
            };
            for (TypeNameFn p : m.params) note(p());
            if (m.result) note(m.result());
        }
    }
    return out;
}

}  // namespace

// The title, introduction and section texts are written as given, without escaping, so they may
// contain their own Markdown.
std::string WriteApiReference(const ApiRegistry& api, const ApiReferenceText& text) {
    std::ostringstream out;
    out << "# " << text.title << "\n\n" << text.introduction << "\n";
    for (const ApiSection& s : text.before) out << "\n## " << s.title << "\n\n" << s.text << "\n";

    out << "\n## Classes and tables\n\n";
    out << "Members are listed as `:Method(...)` (called on an object), `.Static(...)` (called on the "
           "class table) and `.property` (read, and written where marked). Types: `boolean`, `integer`, "
           "`number`, `string`, a class name, `T?` (may be nil), `T[]` (a sequence table), "
           "`fun(A) -> R` (a Lua function), `any`.\n";
    for (const auto& [name, c] : api.Classes()) {
        // An entry can exist with nothing but a name, since looking it up through Class creates
        // it; such entries get no heading.
        if (c.members.empty() && c.values.empty() && c.doc.empty()) continue;
        out << "\n### " << (name == "_G" ? std::string("Globals") : name) << "\n\n";
        out << "*" << ClassKindText(c);
        if (c.tag && c.tag->base)
            out << ", derives from `" << detail::BoundName(*c.tag->base) << "` (and has its members)";
        out << "*";
        if (!c.doc.empty()) out << ". " << c.doc;
        out << "\n";
        if (!c.values.empty()) {
            out << "\n| Name | Value |\n|---|---|\n";
            for (const auto& [key, value] : c.values) out << "| `" << key << "` | " << value << " |\n";
        }
        // An enum often has values and no members; stopping here avoids a table header with no
        // rows under it.
        if (c.members.empty()) continue;
        out << "\n| Member | Kind | Signature | Notes |\n|---|---|---|---|\n";
        // Constructors first, then by name; a member's own order of registration breaks ties.
        std::vector<const ApiMember*> members;
        // Sorting pointers leaves the const registry in registration order and copies no records;
        // they stay valid because nothing is added while writing.
        for (const ApiMember& m : c.members) members.push_back(&m);
        // The sort must be stable: overloads share a name and compare equal, and would otherwise
        // come out in an unspecified order.
        std::stable_sort(members.begin(), members.end(), [](const ApiMember* a, const ApiMember* b) {
            const bool ca = a->kind == MemberKind::Constructor, cb = b->kind == MemberKind::Constructor;
            if (ca != cb) return ca;
            return a->name < b->name;
        });
        for (const ApiMember* m : members) {
            out << "| " << Usage(c, *m) << " | " << KindText(*m) << " | `" << Escape(Signature(*m)) << "` | "
                << Escape(m->doc) << " |\n";
        }
    }

    const auto callbacks = Callbacks(api);
    out << "\n## Callback types\n\nLua functions passed where a member takes a callback, by shape. Each is "
           "called on the main thread; an error in it is reported like any hot-fix error and does not stop "
           "the caller's other listeners.\n\n| Shape | Taken by |\n|---|---|\n";
    // Each row joins its users with commas, for example "`A.OnClick`, `B.Each`"; with no callbacks
    // registered only the table header remains.
    for (const auto& [shape, users] : callbacks) {
        out << "| `" << Escape(shape) << "` | ";
        bool first = true;
        for (const std::string& u : users) {
            out << (first ? "" : ", ") << "`" << u << "`";
            first = false;
        }
        out << " |\n";
    }
    for (const ApiSection& s : text.after) out << "\n## " << s.title << "\n\n" << s.text << "\n";
    return out.str();
}

}  // namespace engine::script
