#pragma once
// The update screen's texts as the update flow and the configuration database word them: the
// localised ones of VerCheckLang, by an id, so that their users need not know the screen.
#include <string>

namespace Orn::detail {

enum class UpdateText {
    InitRes,
    CheckResInfo,
    ErrorTitle,
    Request_Version_Error,
    Version_Platform_Error,
    Version_Low,
    Version_Update,
    Version_Update_Complate,
    Version_Update_Error,
    Version_Update_SaveError,
    Version_Update_MD5Error,
    Version_Update_Confirm_Title,
    Version_Update_Confirm_Content,
    ConfigInit,
    ConfigInit_Error,
    // Not among the screen's table rows of old; a row "Version_Update_NoSpace" translates it.
    Version_Update_NoSpace,
};

std::string Text(UpdateText id);

}  // namespace Orn::detail
