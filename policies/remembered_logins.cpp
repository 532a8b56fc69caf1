/*
 * Keeps one login per key with the addresses it was handed out for; replacement, a repeated
 * address and destruction all end in forget, which wipes both strings before erasing the entry.
 */
#include "policies/remembered_logins.h"

#include <algorithm>

namespace {
// Overwrites the characters before the memory goes back to the heap.
void Wipe(std::string& secret)
{
    // Writes through a volatile pointer must be carried out, so the compiler cannot drop them as
    // stores nobody reads.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        bytes[i] = 0;
    secret.clear();
}
} // namespace

RememberedLogins::~RememberedLogins()
{
    forgetAll();
}

void RememberedLogins::remember(const std::string& key, RememberedLogin login)
{
    const auto it = m_logins.find(key);
    // emplace leaves an existing key as it is, so the old entry has to go first.
    if (it != m_logins.end())
        forget(it);
    m_logins.emplace(key, Entry { std::move(login), {} });
}

std::optional<RememberedLogin> RememberedLogins::answer(const std::string& key, const std::string& address)
{
    const auto it = m_logins.find(key);
    if (it == m_logins.end())
        return std::nullopt;
    std::deque<std::string>& given = it->second.givenTo;
    if (std::find(given.begin(), given.end(), address) != given.end()) {
        forget(it);
        return std::nullopt;
    }
    given.push_back(address);
    if (given.size() > kAddressesKept)
        given.pop_front();
    return it->second.login;
}

void RememberedLogins::forgetAll()
{
    // begin() is taken anew each round because forget erases the entry it was given.
    while (!m_logins.empty())
        forget(m_logins.begin());
}

void RememberedLogins::forget(std::map<std::string, Entry>::iterator it)
{
    Wipe(it->second.login.user);
    Wipe(it->second.login.password);
    m_logins.erase(it);
}
