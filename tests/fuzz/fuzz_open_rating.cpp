// The open rating of a saved file over arbitrary file names and contents, through the facts the
// client gathers for a real file on disk.
#include "policies/file_facts.h"
#include "policies/open_rating.h"
#include "tests/fuzz/fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// A plain array, so it is still there when the exit handler removes the folder.
char gFolderPath[4096];

void RemoveFolder()
{
    ::rmdir(gFolderPath);
}

// One folder for the whole run, removed when the run ends (each file goes as soon as it is rated).
const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/rating_XXXXXX");
        FUZZ_CHECK(pattern.size() < sizeof gFolderPath && ::mkdtemp(pattern.data()) != nullptr, "a temporary folder");
        std::snprintf(gFolderPath, sizeof gFolderPath, "%s", pattern.c_str());
        std::atexit(RemoveFolder);
        return pattern;
    }();
    return folder;
}

bool RatedDangerous(const std::string& name, const std::string& content)
{
    const std::string path = Folder() + "/" + name;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    const bool dangerous = IsDangerousToOpen(GatherFileFacts(path));
    ::unlink(path.c_str());
    return dangerous;
}

// The input's name made into one file name the folder can hold.
std::string FileNameFrom(std::string name)
{
    std::string out;
    for (char c : name) {
        if (c != '/' && c != '\0')
            out.push_back(c);
    }
    if (out.empty() || out == "." || out == "..")
        out = "f";
    return out.substr(0, 255);
}

std::string AsciiLower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// A few of the extensions a desktop runs, as the name ends once trailing dots and blanks go.
bool HasProgramExtension(std::string name)
{
    while (!name.empty() && (name.back() == '.' || name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = AsciiLower(name.substr(dot + 1));
    return ext == "exe" || ext == "sh" || ext == "desktop" || ext == "jar" || ext == "msi" || ext == "bat";
}

// An ELF header of a program or a shared library, in either byte order.
bool IsElfProgram(std::string_view content)
{
    if (content.size() < 18 || content.substr(0, 4) != "\x7F" "ELF")
        return false;
    const auto data = static_cast<unsigned char>(content[5]);
    const auto typeLow = static_cast<unsigned char>(content[data == 2 ? 17 : 16]);
    const auto typeHigh = static_cast<unsigned char>(content[data == 2 ? 16 : 17]);
    return (data == 1 || data == 2) && typeHigh == 0 && (typeLow == 2 || typeLow == 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string name = FileNameFrom(input.ConsumeRandomLengthString(300));
    const std::string content = input.ConsumeRemainingBytesAsString();

    const bool dangerous = RatedDangerous(name, content);
    if (HasProgramExtension(name))
        FUZZ_CHECK(dangerous, "a program's extension is never opened");
    if (IsElfProgram(content) || content.compare(0, 2, "MZ") == 0)
        FUZZ_CHECK(dangerous, "a program's content is never opened, whatever its name");
    // A name cannot launder content: what is dangerous under a bare name stays dangerous.
    if (RatedDangerous("download", content))
        FUZZ_CHECK(dangerous, "content rated dangerous stays dangerous under any name");
    return 0;
}
