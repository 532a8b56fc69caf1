// The failover helpers over arbitrary address text and sequences of failed loads.
#include "site/failover.h"
#include "tests/fuzz/fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

int RingOf(int index)
{
    return index / FailoverRing::kHostsPerRing;
}

// The index of host in the table, or -1.
int IndexOfHost(const std::string& host)
{
    for (int i = 0; i < FailoverRing::kHosts; ++i) {
        if (host == FailoverRing::Host(i))
            return i;
    }
    return -1;
}

// An address the input builds: sometimes around a service host, so the failover has work to do.
std::string AddressFrom(FuzzedDataProvider& input)
{
    if (!input.ConsumeBool())
        return input.ConsumeRandomLengthString(200);
    static const char* const kSchemes[] = {"", "http://", "https://", "http://https://", "HTTP://"};
    const std::string scheme = kSchemes[input.ConsumeIntegralInRange<int>(0, 4)];
    const std::string host = FailoverRing::Host(input.ConsumeIntegralInRange<int>(0, FailoverRing::kHosts - 1));
    return scheme + host + input.ConsumeRandomLengthString(200);
}

void CheckReplaceFirst(const std::string& source, const std::string& oldText, const std::string& newText)
{
    const std::string result = ReplaceFirst(source, oldText, newText);
    const std::size_t at = oldText.empty() ? std::string::npos : source.find(oldText);
    if (at == std::string::npos) {
        FUZZ_CHECK(result == source, "nothing to replace leaves the source as it was");
        return;
    }
    // Exactly the first occurrence went; what is before and after it is untouched.
    FUZZ_CHECK(result.size() == source.size() - oldText.size() + newText.size(), "one occurrence replaced");
    FUZZ_CHECK(result.compare(0, at, source, 0, at) == 0, "text before the occurrence kept");
    FUZZ_CHECK(result.compare(at, newText.size(), newText) == 0, "new text in its place");
    FUZZ_CHECK(result.compare(at + newText.size(), std::string::npos, source, at + oldText.size()) == 0,
               "text after the occurrence kept");
}

void CheckFailoverAddress(const std::string& url)
{
    const std::string host = HostOfURL(url);
    FUZZ_CHECK(url.find(host) != std::string::npos, "the host is text of the address");
    const int index = IndexOfHost(host);
    const std::string next = FailoverAddress(url);
    if (index < 0) {
        FUZZ_CHECK(next.empty(), "no service host, no address");
        return;
    }
    // Only the host changed, to its successor in the same ring; scheme, path and query stay.
    const std::string successor = FailoverRing::Successor(index);
    FUZZ_CHECK(HostOfURL(next) == successor, "the next address is on the successor");
    FUZZ_CHECK(RingOf(IndexOfHost(successor)) == RingOf(index), "the successor is of the same ring");
    const std::size_t at = url.find(host);
    FUZZ_CHECK(next == url.substr(0, at) + successor + url.substr(at + host.size()),
               "ReplaceFirst changes the one host and nothing else");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string url = AddressFrom(input);
    CheckFailoverAddress(url);
    CheckReplaceFirst(url, input.ConsumeRandomLengthString(20), input.ConsumeRandomLengthString(20));

    // A walk of consecutive failures from this address, each failing again where it was sent.
    // Within the limit every answer is the next host; a ring host comes back after four steps.
    LoadErrorCount = input.ConsumeBool() ? 0 : input.ConsumeIntegralInRange<int>(INT_MAX - 3, INT_MAX);
    const int countBefore = LoadErrorCount;
    std::string failed = url;
    std::vector<std::string> answers;
    for (int step = 1; step <= kMaxLoadErrorSwitches + 2; ++step) {
        const std::optional<std::string> answer = CountLoadErrorAndPickAddress(failed);
        FUZZ_CHECK(LoadErrorCount >= countBefore, "the count never goes down");
        if (countBefore != 0 || step > kMaxLoadErrorSwitches) {
            FUZZ_CHECK(!answer.has_value(), "past the limit the failover is off");
            continue;
        }
        FUZZ_CHECK(answer.has_value() && *answer == FailoverAddress(failed), "within the limit the next host");
        answers.push_back(*answer);
        failed = answer->empty() ? AddressFrom(input) : *answer;
    }
    if (countBefore == 0 && IndexOfHost(HostOfURL(url)) >= 0)
        FUZZ_CHECK(answers[FailoverRing::kHostsPerRing - 1] == url, "four failures lead round the ring");
    return 0;
}
