// Download naming over arbitrary suggested names and sets of names already taken.
#include "policies/download_naming.h"
#include "tests/fuzz/fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

const std::string kFolder = "/downloads/download";

bool IsBlankOrDot(char c)
{
    return c == ' ' || c == '\t' || c == '.';
}

// What every name the client saves under must be, wherever it came from.
void CheckPlainFileName(const std::string& name)
{
    FUZZ_CHECK(!name.empty(), "the name is never empty");
    FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos, "the name holds no separator");
    // With no separator in it, ".." could only step out as the whole name, which starts with a dot.
    FUZZ_CHECK(name.front() != '.', "the name never starts with a dot");
    FUZZ_CHECK(name.size() <= kMaxDownloadNameBytes, "the name fits a file name");
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        FUZZ_CHECK(u >= 0x20 && u != 0x7F, "the name holds no control character");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string suggested = input.ConsumeRandomLengthString(600);

    const std::string safe = SafeDownloadName(suggested);
    CheckPlainFileName(safe);
    FUZZ_CHECK(!IsBlankOrDot(safe.front()) && !IsBlankOrDot(safe.back()), "no blank or dot at either end");
    FUZZ_CHECK(SafeDownloadName(safe) == safe, "a safe name stays as it is");
    if (IsValidUtf8(suggested))
        FUZZ_CHECK(IsValidUtf8(safe), "UTF-8 sequences are never split");

    // Names already taken: the plain one, its first numbered ones, and anything else the input says.
    std::set<std::string> taken;
    const std::string plain = DownloadTargetPath(kFolder, safe, nullptr);
    FUZZ_CHECK(plain == kFolder + "/" + safe, "a free name is used as it is");
    if (input.ConsumeBool())
        taken.insert(plain);
    std::string last = plain;
    for (int n = input.ConsumeIntegralInRange<int>(0, 30); n > 0; --n) {
        last = DownloadTargetPath(kFolder, safe, [&](const std::string& path) { return taken.count(path) > 0; });
        taken.insert(last);
    }
    while (input.remaining_bytes() > 0)
        taken.insert(kFolder + "/" + input.ConsumeRandomLengthString(300));

    const std::string target =
        DownloadTargetPath(kFolder, safe, [&](const std::string& path) { return taken.count(path) > 0; });
    FUZZ_CHECK(taken.count(target) == 0, "a name already taken is never given");
    FUZZ_CHECK(target.compare(0, kFolder.size() + 1, kFolder + "/") == 0, "the file lands in the folder");
    CheckPlainFileName(target.substr(kFolder.size() + 1));
    if (IsValidUtf8(safe))
        FUZZ_CHECK(IsValidUtf8(target), "numbering never splits a UTF-8 sequence");
    return 0;
}
