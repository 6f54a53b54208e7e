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
    // Texts added to the screen's table after its first rows (same keys as the names).
    Version_Update_NoSpace,
    // The server's manifest was refused (unreadable, a name outside the resource folder).
    Manifest_Invalid,
    // The version record was refused (a resource address that is not http or https).
    Version_Info_Invalid,
    // A boot stage after the check failed; {0} is its error.
    Boot_Stage_Error,
};

std::string Text(UpdateText id);

}  // namespace Orn::detail
