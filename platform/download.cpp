/*
 * Looks up OrvelleDownloadFile in the "net" shared module on every call and passes the request to
 * it.
 */
#include "platform/download.h"

#include "base/shared_module.h"

namespace orv {

DownloadResult DownloadFile(const DownloadRequest& request, const DownloadHooks& hooks) {
    DownloadResult result;
    std::string error;
    const auto download =
        reinterpret_cast<decltype(&OrvelleDownloadFile)>(SharedModuleFunction("net", "OrvelleDownloadFile", &error));
    // When the lookup fails, the result keeps its default Failed status and carries the loader's
    // error text.
    if (!download) {
        result.error = "the network module cannot be loaded: " + error;
        return result;
    }
    download(&request, &hooks, &result);
    return result;
}

}  // namespace orv
