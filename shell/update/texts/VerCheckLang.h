#pragma once
// The texts of the update screen in five languages, from the built-in text table
// "VersionCheck/VerCheckLang" (a JSON array of rows {"id", "zh_cn", "zh_tw", "en", "ja", "ko"}),
// with a Chinese fallback per key so that the screen speaks before any content exists.
//
// The table is loaded, and the language decided, on the first access of dicVerLang: the integer
// stored under "ELangType" in the preferences store, or without one the device language
// (Chinese / simplified Chinese: ZH_CN, traditional Chinese: ZH_TW, anything else: EN).
// A missing table leaves the map empty; a table that is not a JSON array, or a row of the wrong
// shape, is reported as an error naming the resource and the row, and the bad rows are left out.
// Static only; main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/serialize/JsonRecord.h"

namespace Orn {

struct VerLangConfig {
    std::string id;
    std::string zh_cn;
    std::string zh_tw;
    std::string en;
    std::string ja;
    std::string ko;
};
ORN_JSON_RECORD(VerLangConfig, id, zh_cn, zh_tw, en, ja, ko)

class VerCheckLang {
public:
    VerCheckLang() = delete;

    enum class EVLangType : std::int32_t { ZH_CN = 0, ZH_TW = 1, EN = 2, JA = 3, KO = 4 };

    static inline EVLangType defaultLangType = EVLangType::EN;
    static inline std::unique_ptr<std::map<std::string, VerLangConfig, std::less<>>> m_dicVerLang;

    // The table by row id, loaded on first use.
    static const std::map<std::string, VerLangConfig, std::less<>>& dicVerLang();
    static EVLangType LangType() { return defaultLangType; }

    // The row's text in the current language with every backslash-n turned into a line break;
    // defVal when the table has no row for the key; empty text for a language outside 0..4.
    static std::string GetLang(std::string_view key, std::string_view defVal);

    // Forgets the loaded table, so that the next access loads it and decides the language again
    // (another device, or a test).
    static void Unload() { m_dicVerLang.reset(); }

    static std::string InitRes();
    static std::string CheckResInfo();
    static std::string Confirm();
    static std::string Cancel();
    static std::string ErrorTitle();
    static std::string Request_Version_Error();
    static std::string Version_Platform_Error();
    static std::string Version_Low();
    static std::string Version_Update();
    static std::string Version_Update_Complate();
    static std::string Version_Update_Error();
    static std::string Version_Update_SaveError();
    static std::string Version_Update_MD5Error();
    static std::string Version_Update_Confirm_Title();
    static std::string Version_Update_Confirm_Content();
    static std::string ConfigInit();
    static std::string ConfigInit_Error();
};

}  // namespace Orn
