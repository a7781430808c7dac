// The host's system service: addresses go to the system browser only through the opener a
// window run sets, so a headless run records them and starts nothing.
#include "runtime/host/host_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gx {
namespace {

TEST(HostSystem, WebAddressesAreRecordedAndOnlyHandedOnToAnOpener) {
    HostSystem headless;  // no opener: nothing is started
    headless.open_url("https://example.org/a?b=c");
    headless.open_url("http://127.0.0.1/x");
    EXPECT_EQ(headless.opened_urls,
              (std::vector<std::string>{"https://example.org/a?b=c", "http://127.0.0.1/x"}));

    HostSystem window;
    std::vector<std::string> handed;
    window.url_opener = [&](const std::string& url) { handed.push_back(url); };
    window.open_url("https://example.org/share");
    EXPECT_EQ(handed, (std::vector<std::string>{"https://example.org/share"}));
    EXPECT_EQ(window.opened_urls, handed);
}

TEST(HostSystem, AnythingButAWebAddressIsDropped) {
    HostSystem s;
    std::vector<std::string> handed;
    s.url_opener = [&](const std::string& url) { handed.push_back(url); };
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "", "HTTPS:/x",
                            " https://example.org", "ftp://example.org"})
        s.open_url(url);
    EXPECT_TRUE(handed.empty());
    EXPECT_TRUE(s.opened_urls.empty());
}

TEST(HostSystem, ClipboardAndCaptureGoThroughTheirHooks) {
    HostSystem s;
    s.clipboard_set("lost");  // no hook yet: nothing happens
    s.capture_screen("/tmp/none.png");
    std::vector<std::string> seen;
    s.on_clipboard = [&](const std::string& t) { seen.push_back("clip " + t); };
    s.on_capture = [&](const std::string& p) { seen.push_back("shot " + p); };
    s.clipboard_set("score 12");
    s.capture_screen("/tmp/a.png");
    EXPECT_EQ(seen, (std::vector<std::string>{"clip score 12", "shot /tmp/a.png"}));
}

}  // namespace
}  // namespace gx
