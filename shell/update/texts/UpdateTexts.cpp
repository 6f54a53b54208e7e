/*
 * Maps each text id of the update flow to its wording in VerCheckLang. Most ids have an accessor
 * of the same name there; the others go through GetLang with a key and a Chinese text written
 * here. Nothing is cached, so every call asks VerCheckLang again.
 */
#include "shell/update/texts/UpdateTexts.h"

#include "shell/update/texts/VerCheckLang.h"

namespace Orn::detail {

// Returns the text as it is, with placeholders such as {0} still in it; filling them is left to
// the caller.
std::string Text(UpdateText id) {
    switch (id) {
        case UpdateText::InitRes:
            return VerCheckLang::InitRes();
        case UpdateText::CheckResInfo:
            return VerCheckLang::CheckResInfo();
        case UpdateText::ErrorTitle:
            return VerCheckLang::ErrorTitle();
        case UpdateText::Request_Version_Error:
            return VerCheckLang::Request_Version_Error();
        case UpdateText::Version_Platform_Error:
            return VerCheckLang::Version_Platform_Error();
        case UpdateText::Version_Low:
            return VerCheckLang::Version_Low();
        case UpdateText::Version_Update:
            return VerCheckLang::Version_Update();
        case UpdateText::Version_Update_Complate:
            return VerCheckLang::Version_Update_Complate();
        case UpdateText::Version_Update_Error:
            return VerCheckLang::Version_Update_Error();
        case UpdateText::Version_Update_SaveError:
            return VerCheckLang::Version_Update_SaveError();
        case UpdateText::Version_Update_MD5Error:
            return VerCheckLang::Version_Update_MD5Error();
        case UpdateText::Version_Update_Confirm_Title:
            return VerCheckLang::Version_Update_Confirm_Title();
        case UpdateText::Version_Update_Confirm_Content:
            return VerCheckLang::Version_Update_Confirm_Content();
        case UpdateText::ConfigInit:
            return VerCheckLang::ConfigInit();
        case UpdateText::ConfigInit_Error:
            return VerCheckLang::ConfigInit_Error();
        case UpdateText::Version_Update_NoSpace:
            // {0} stands for the space the update needs and {1} for the space available, so
            // arguments must be given in that order.
            return VerCheckLang::GetLang(
                "Version_Update_NoSpace",
                "存储空间不足，本次更新需要{0}，当前可用{1}，请清理空间后点击确定重试!");
        case UpdateText::Manifest_Invalid:
            return VerCheckLang::GetLang("Manifest_Invalid",
                                         "服务器的资源列表无效，请稍后点击确定重试，或点击取消退出游戏。");
        case UpdateText::Version_Info_Invalid:
            return VerCheckLang::GetLang("Version_Info_Invalid",
                                         "服务器的版本信息无效，请稍后点击确定重试，或点击取消退出游戏。");
        // {0} sits on a line of its own below the message, so the detail put there stays apart
        // from it.
        case UpdateText::Boot_Stage_Error:
            return VerCheckLang::GetLang("Boot_Stage_Error", "游戏启动失败，请重新启动应用。\n{0}");
    }
    // Reached only by a value that matches no case, which gives an empty string. The switch has no
    // default, so compilers that check enum switches can point out a new id without a text.
    return {};
}

}  // namespace Orn::detail
