#pragma once
// A label whose text is looked up by key in the hot-fix code's language tables
// (ILRMgr::CallHotFixGetLang with type -1), shown unchanged on the text widget of its own scene
// object. Before the script host exists the authored text stays. Main thread only.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"

class UILangText : public engine::Component {
public:
    const std::string& GetKey() const { return key; }
    // A new key is looked up at once when the script host exists; the same key again does nothing.
    void SetKey(std::string value);
    // The shown text: empty while no text widget is known.
    std::string GetValue() const;
    void SetValue(const std::string& value);
    // Looks the key up again and shows the result; the script host manager must exist (its lookup
    // raises otherwise).
    void Refresh();

    // The authored key (documents).
    std::string key;
    engine::Handle<engine::ui::Text> textTarget;

protected:
    void OnFirstFrame() override;

private:
    static bool HasScriptHost();
    static std::string Lookup(const std::string& key);
    std::string value;
};
