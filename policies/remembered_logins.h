// The logins the user typed into the login box in this run. The engine is never kept waiting for
// the user: its question is turned down at once, the box asks, and the load tried again meets the
// same question, which the login the user gave answers at once. Kept in memory only: never
// written, never logged, wiped when forgotten.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

struct RememberedLogin {
    std::string user;
    std::string password;
};

// Main thread only.
class RememberedLogins {
public:
    // How many addresses one login remembers having been given to, the oldest dropped first.
    static constexpr std::size_t kAddressesKept = 64;

    ~RememberedLogins();

    // key names what one login answers: server or proxy, its origin, its realm.
    void remember(const std::string& key, RememberedLogin login);
    // The login for the engine's question about key, asked for address. A login is given once to
    // each address: asked again for one it was given to, the server turned it down, and the
    // login is forgotten so the user is asked rather than the server sent it again and again.
    std::optional<RememberedLogin> answer(const std::string& key, const std::string& address);
    bool knows(const std::string& key) const { return m_logins.count(key) != 0; }
    void forgetAll();

private:
    struct Entry {
        RememberedLogin login;
        std::deque<std::string> givenTo;
    };
    void forget(std::map<std::string, Entry>::iterator it);

    std::map<std::string, Entry> m_logins;
};
