/*
 * Downloads by running curl through the shell and waiting for it to exit, so a call's time
 * includes starting that process.
 */
#include <cstdlib>

#include "PlainRead.h"
#include "base/Text.h"

namespace mrd::bench {

bool plainDownload(const std::string& url, const std::string& path, std::string& error) {
    const char* const authorities = std::getenv("SSL_CERT_FILE");
    // With --fail, an HTTP error gives a non-zero exit status instead of a saved error page.
    const std::string command = format(R"(curl --silent --fail --cacert "%s" --output "%s" %s)",
                                       authorities ? authorities : "", path.c_str(), url.c_str());
    if (std::system(command.c_str()) == 0) return true;
    error = "curl failed";
    return false;
}

} // namespace mrd::bench
