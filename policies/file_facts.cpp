#include "policies/file_facts.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>

namespace {

// Leading bytes of programs. The MIME database names one best match, and other rules can outrank
// these in the same bytes (a program holding "[Timer]" near its start reads as a systemd unit), so
// the type each stands for counts as well.
struct ProgramSignature {
    std::string_view bytes;
    const char* mimeType;
};
constexpr ProgramSignature kProgramSignatures[] = {
    {"\x7F" "ELF", "application/x-executable"}, // ELF program or library
    {"MZ", "application/x-ms-dos-executable"}, // DOS and Windows programs
};

// As much of the head of a file as the MIME database's content rules look at.
constexpr qsizetype kContentBytes = 16384;

// The head of the regular file at path, opened by the path's own bytes: a name that is not text
// in the locale's encoding must not leave the content unread. nullopt when it cannot be read.
std::optional<QByteArray> ReadHead(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> head;
    // Anything but a regular file (a pipe, a device) could block or never end.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        QByteArray bytes(kContentBytes, Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < kContentBytes) {
            const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(kContentBytes - filled));
            if (got <= 0)
                break;
            filled += got;
        }
        bytes.truncate(filled);
        head = bytes;
    }
    ::close(fd);
    return head;
}

void AppendNames(std::vector<std::string>& list, const QStringList& names)
{
    for (const QString& name : names)
        list.push_back(name.toStdString());
}

} // namespace

FileFacts GatherFileFacts(const std::string& path)
{
    FileFacts facts;
    const std::size_t slash = path.rfind('/');
    facts.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const QString name = QString::fromLocal8Bit(facts.fileName.c_str());

    const QMimeDatabase db;
    const std::optional<QByteArray> head = ReadHead(path);
    const QMimeType type = head ? db.mimeTypeForFileNameAndData(name, *head)
                                : db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    facts.mimeType = type.name().toStdString();
    AppendNames(facts.mimeAncestors, type.allAncestors());
    // Aliases name the same type; the rating tables may know it by either.
    AppendNames(facts.mimeAncestors, type.aliases());

    // A known name outvotes the content above; what the content alone says counts as well, so a
    // program saved under a document's name is still recognised.
    if (head) {
        const QMimeType byContent = db.mimeTypeForData(*head);
        if (byContent.isValid() && byContent != type) {
            facts.mimeAncestors.push_back(byContent.name().toStdString());
            AppendNames(facts.mimeAncestors, byContent.allAncestors());
        }
        const std::string_view bytes(head->constData(), static_cast<std::size_t>(head->size()));
        for (const ProgramSignature& signature : kProgramSignatures) {
            if (bytes.substr(0, signature.bytes.size()) == signature.bytes)
                facts.mimeAncestors.push_back(signature.mimeType);
        }
    }

    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        facts.executableBit = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    return facts;
}
