// The shell's own texts are 8-bit in the locale's code page; the engine's are UTF-16. These two
// convert at that boundary, in both directions.
#pragma once

#include <QString>

#include <string>

inline std::string Narrow(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

inline QString Widen(const std::string& text)
{
    return QString::fromLocal8Bit(QByteArray::fromStdString(text));
}
