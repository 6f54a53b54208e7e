/*
 * Downloads a URL in a coroutine task and compares the MD5 of the body with an expected digest.
 */
#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/app/WebLimits.h"
#include "shell/tasks/Tasks.h"
#include "shell/update/codec/MD5Utils.h"

namespace Orn {

// Both strings are taken by value because the coroutine still needs them after it suspends.
Tasks::CTask<bool> MD5Utils::MD5FileURL(std::string fileURL, std::string md5) {
    engine::WebRequest request(fileURL);
    ApplyWebLimits(request, Settings::ConfigSourceMaxBytes);
    co_await request.Send();
    if (request.GetError().empty()) co_return MD5ByteFile(request.GetData()) == md5;
    CLog::Error(request.GetError() + " URL:" + fileURL);
    co_return false;
}

}  // namespace Orn
