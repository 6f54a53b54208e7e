/*
 * Looks up the update screen's texts in a table that is read once and then kept in a static map.
 * The named methods each pass a row id and a Chinese fallback to GetLang, which calls dicVerLang
 * first, because that call both loads the rows and sets the language the switch depends on. An
 * absent, unreadable or malformed table leaves the map empty, so the fallbacks answer.
 * Placeholders such as {0} are returned unfilled.
 */
#include "shell/update/texts/VerCheckLang.h"

#include <nlohmann/json.hpp>

#include "engine/app/Device.h"
#include "engine/app/Resources.h"
#include "engine/serialize/JsonMapper.h"
#include "shell/app/CLog.h"

namespace Orn {

namespace {

constexpr std::string_view kTableName = "VersionCheck/VerCheckLang";

std::string TableLabel() {
    const auto file = engine::Resources::Find(kTableName);
    return file ? std::string(kTableName) + " (" + file->string() + ")" : std::string(kTableName);
}

void LoadRows(std::map<std::string, VerLangConfig, std::less<>>& rows) {
    std::optional<std::string> text;
    try {
        text = engine::Resources::ReadText(kTableName);
    } catch (const std::exception& e) {
        CLog::Error(std::string("text table ") + std::string(kTableName) + ": " + e.what());
        return;
    }
    if (!text) return;
    // With exceptions turned off, malformed text gives a discarded value instead of a throw, so
    // the result has to be tested before its rows are read.
    const nlohmann::json table = nlohmann::json::parse(*text, nullptr, false);
    if (table.is_discarded() || !table.is_array()) {
        CLog::Error("text table " + TableLabel() +
                    ": expected a JSON array of rows {\"id\", \"zh_cn\", \"zh_tw\", "
                    "\"en\", \"ja\", \"ko\"}" +
                    (table.is_discarded() ? "; the text is not JSON" : ""));
        return;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The try sits inside the loop so that a bad row costs only itself. The logged index
        // counts from zero: the second row is row 1.
        try {
            if (!table[i].is_object()) throw std::runtime_error("a row must be an object");
            VerLangConfig row = engine::ReadJson<VerLangConfig>(table[i].dump());
            // The key is a copy, so the row moved into the map keeps its own id. emplace does not
            // overwrite: of two rows with one id, the first stays.
            std::string id = row.id;
            rows.emplace(std::move(id), std::move(row));
        } catch (const std::exception& e) {
            CLog::Error("text table " + TableLabel() + ": row " + std::to_string(i) +
                        " left out: " + e.what());
        }
    }
}

VerCheckLang::EVLangType DecideLanguage() {
    using L = VerCheckLang::EVLangType;
    if (!engine::Device::IsOpen()) return L::EN;
    engine::Device& device = engine::Device::Current();
    // -1 stands for no stored choice. Other numbers are cast unchanged: 3 gives JA, while 7
    // matches no case in GetLang and yields empty text. The language names below never lead to JA
    // or KO.
    const int stored = device.GetPreferences().GetInt("ELangType", -1);
    if (stored != -1) return static_cast<L>(stored);
    const std::string& language = device.GetProfile().language;
    if (language == "Chinese" || language == "ChineseSimplified") return L::ZH_CN;
    if (language == "ChineseTraditional") return L::ZH_TW;
    return L::EN;
}

void ReplaceEscapedBreaks(std::string& text) {
    // Two characters become one, so at + 1 is just past the new break: in a, backslash, n, b the
    // match is at 1 and the search resumes at 2.
    for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
}

}  // namespace

const std::map<std::string, VerLangConfig, std::less<>>& VerCheckLang::dicVerLang() {
    // A null pointer, not an empty map, means unloaded. A first call without an open device
    // therefore keeps an empty map and EN until Unload.
    if (!m_dicVerLang) {
        m_dicVerLang = std::make_unique<std::map<std::string, VerLangConfig, std::less<>>>();
        if (engine::Device::IsOpen()) LoadRows(*m_dicVerLang);
        defaultLangType = DecideLanguage();
    }
    return *m_dicVerLang;
}

std::string VerCheckLang::GetLang(std::string_view key, std::string_view defVal) {
    const auto& rows = dicVerLang();
    const auto it = rows.find(key);
    // The fallback covers a missing row only; a row whose column is empty returns empty text.
    if (it == rows.end()) return std::string(defVal);
    const VerLangConfig& row = it->second;
    std::string text;
    switch (defaultLangType) {
        case EVLangType::ZH_CN:
            text = row.zh_cn;
            break;
        case EVLangType::ZH_TW:
            text = row.zh_tw;
            break;
        case EVLangType::EN:
            text = row.en;
            break;
        case EVLangType::JA:
            text = row.ja;
            break;
        case EVLangType::KO:
            text = row.ko;
            break;
        default:
            break;  // a stored language outside 0..4
    }
    ReplaceEscapedBreaks(text);
    return text;
}

std::string VerCheckLang::InitRes() {
    return GetLang("InitRes", "初始化资源");
}
std::string VerCheckLang::CheckResInfo() {
    return GetLang("CheckResInfo", "检测资源信息");
}
std::string VerCheckLang::Confirm() {
    return GetLang("Confirm", "确定");
}
std::string VerCheckLang::Cancel() {
    return GetLang("Cancel", "取消");
}
std::string VerCheckLang::ErrorTitle() {
    return GetLang("ErrorTitle", "错误提示");
}
std::string VerCheckLang::Request_Version_Error() {
    return GetLang("Request_Version_Error",
                   "请求服务器信息失败，可能因为你的网络情况不佳，请检查网络设置，点击确定尝试重新请求!!!");
}
std::string VerCheckLang::Version_Platform_Error() {
    return GetLang("Version_Platform_Error", "服务器平台配置错误，点击确定尝试重新请求!!!");
}
std::string VerCheckLang::Version_Low() {
    return GetLang("Version_Low", "当前版本过低，请前往平台更新最新版本!");
}
std::string VerCheckLang::Version_Update() {
    return GetLang("Version_Update", "正在更新资源 {0}/{1} 速度:{2}/秒");
}
std::string VerCheckLang::Version_Update_Complate() {
    return GetLang("Version_Update_Complate", "更新完成!!");
}
std::string VerCheckLang::Version_Update_Error() {
    return GetLang("Version_Update_Error", "下载文件失败，可能网络情况不佳,正在重新下载！！！\n{0}");
}
std::string VerCheckLang::Version_Update_SaveError() {
    return GetLang("Version_Update_SaveError", "保存文件失败，可能存储空间不足！！！");
}
std::string VerCheckLang::Version_Update_MD5Error() {
    return GetLang("Version_Update_MD5Error", "文件MD5效验失败，正在重新下载\n{0}");
}
std::string VerCheckLang::Version_Update_Confirm_Title() {
    return GetLang("Version_Update_Confirm_Title", "资源下载");
}
std::string VerCheckLang::Version_Update_Confirm_Content() {
    return GetLang("Version_Update_Confirm_Content", "有资源需要下载,大小{0},\n现在是否开始下载？");
}
std::string VerCheckLang::ConfigInit() {
    // The row id has an underscore that the method's name lacks.
    return GetLang("Config_Init", "初始化配置文件");
}
std::string VerCheckLang::ConfigInit_Error() {
    return GetLang("Config_Error", "初始化配置文件失败,可能文件已损坏,请重新安装应用!");
}

}  // namespace Orn
