#pragma once
// Unit Files: file and folder helpers. They report failure by their result (false, empty, -1)
// and never raise. Paths are the system's own ("/" between names); a trailing "\" left by a
// stored setting is still recognised as a trailing separator.

#include "corelib/FileNames.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Entry attributes for GetFileNames; hidden entries are those whose name starts with ".",
// system entries are neither files nor folders (devices, sockets, broken links).
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

// Folder identifiers of GetSpecialFolderPath.
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_FONTS = 0x0014;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_MYPICTURES = 0x0027;
inline constexpr int CSIDL_PROFILE = 0x0028;

// S with a separator at its end ("/" is added unless S is empty or already ends with one).
QString AddBackslash(const QString& s);
// S without one trailing separator ("/" or "\"); the root folder "/" stays.
QString DeleteBackslash(const QString& s);
// Clears `strings` and adds the names (without folder) of the entries of the folder of `mask`
// that match its last part ("*" and "?", ignoring case; "*.*" is every name). Hidden, system
// and folder entries are listed only when `attributes` holds their bit. Sorted ignoring case.
void GetFileNames(QStringList& strings, const QString& mask, int attributes);
bool DirExists(const QString& name);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateDirs(const QString& dir);
// The full path of a program: the name itself when it holds a "/", else found in the program's
// own folder, then along PATH; the name with ".exe" is tried too. Empty when not found.
QString SearchExecutePath(const QString& name);
QString GetComputerName(); // the host name, up to 15 characters
QString GetUserName();     // the user the process runs as, up to 1023 characters
// The file of a module loaded with dlopen, or of the program for nullptr.
QString GetModuleFileName(void* module = nullptr);
// Windows' own folders do not exist here: both are empty.
QString GetWindowsDir();
QString GetSystemDir();
// The machine value "ProgramFilesDir" of "SOFTWARE\Microsoft\Windows\CurrentVersion" (set by
// the install) without a trailing separator; "/opt" when the value is missing.
QString GetProgramFilesDir();
// The user's folder of that identifier (desktop, documents, settings, data, fonts, pictures,
// home, menu entries, programs); empty for any other identifier.
QString GetSpecialFolderPath(int folderId);
QString GetTempDir(); // the temporary folder without a trailing separator
// Creates a new empty file with a unique name (Prefix, six characters, ".tmp") in `dir` (the
// temporary folder when empty); its name, or empty on failure.
QString GetTempFileName(const QString& dir, const QString& prefix);
qint64 FileGetSize(const QString& name); // -1 when missing or a folder
// A time packed as the platform's file date-time: date (years since 1980, month, day) in the
// high 16 bits, time (hours, minutes, seconds / 2) in the low 16 bits; 0 outside the years it
// can hold.
quint32 DateTimeToFileDate(const QDateTime& time);
// The file's modification time packed so; -1 when it is missing or a folder.
qint64 FileAge(const QString& name);
// Texts are written as UTF-8; LoadTextFromFile reads UTF-8 (a leading byte-order mark dropped)
// and falls back to code page 1251 for files that are not valid UTF-8. SaveTextToFile replaces
// the file through a temporary one: a failed save leaves the old text.
bool AppendTextFile(const QString& name, const QString& text);
bool SaveTextToFile(const QString& name, const QString& text);
QString LoadTextFromFile(const QString& name);
// The forbidden characters of file names: 0-31 and * / : < > ? \.
bool IsValidFileName(const QString& name);
QString MakeValidFileName(const QString& name); // each forbidden character becomes a blank
// Free bytes (for this user) and total bytes of the volume holding `path`; -1 on failure.
qint64 DriveFree(const QString& path);
qint64 DriveSize(const QString& path);
