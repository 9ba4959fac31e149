#pragma once

// Sign-in through the platform: the platform's login URL is opened in the
// browser, and the browser brings the platform's token back to a small HTTP
// server on the loopback interface.

#include <functional>
#include <string>

namespace ombrix {

class OAuthClient {
public:
    using SuccessCallback = std::function<void(const std::string& token, const std::string& email)>;
    using ErrorCallback = std::function<void(const std::string& message)>;
    // Opens the address in the browser; false when no browser could be
    // started. `on_failed` is called (on any thread, at most once) when the
    // browser's command was started but ended in failure.
    using UrlOpener = std::function<bool(const std::string& url, const std::function<void()>& on_failed)>;
    enum class Browser {
        Started,     // handed to a browser
        NotStarted,  // no browser could be started
        Failed,      // the browser's command ended in failure (after Started)
    };
    // The sign-in address once it is known and handed to the browser, and
    // what became of the browser: the user can always open it by hand.
    // Failed may follow Started while the attempt waits, never after it.
    using AddressCallback = std::function<void(const std::string& url, Browser browser)>;

    // Starts one attempt on a background thread that never holds the
    // program at exit, and returns at once. Exactly one of the success and
    // error callbacks is made, on that thread; the address callback comes
    // before it when the address is known.
    void authenticate(const std::string& platform_url, SuccessCallback on_success, ErrorCallback on_error,
                      AddressCallback on_address = {});

    // One attempt on the calling thread (what the background thread runs).
    void _do_auth(const std::string& platform_url, const SuccessCallback& on_success, const ErrorCallback& on_error,
                  const AddressCallback& on_address = {}) const;

    // The "email" (else "sub") of the token's payload; empty when unreadable.
    static std::string _extract_email(const std::string& token);

    // How the browser is opened; set by the platform layer at start-up.
    void set_url_opener(UrlOpener opener);

    struct Timing {
        int limit_ms = 120'000;  // from opening the browser
        int wait_ms = 1'000;     // longest wait for one connection
    };
    // Tests shorten it; the messages keep their texts.
    Timing timing;

private:
    UrlOpener _open_url;
};

}  // namespace ombrix
