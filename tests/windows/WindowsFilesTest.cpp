/*
 * Tests the program's Windows file handling with names outside the ANSI code page, binary pixel
 * bytes and real system errors. The helpers turn UTF-8 into wide text with ToWideChar and then
 * call the wide Win32 functions directly, so existence, folder listings and system messages are
 * checked through the system itself. The tests cover text conversion, the RAW reader, listing and
 * stepping through a folder, the AtomicFile writer's replace and failure cases, and the parsing of
 * dropped path lists. The file tests each work in a fresh TempDir.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "DentalRAWReader.h"
#include "DroppedUris.h"
#include "FailingWrites.h"
#include "RawFolder.h"
#include "TempDir.h"
#include "TextConversion.h"

namespace {

// "Zähne_ü.raw" and "歯科.raw" (Japanese for dentistry) in UTF-8: neither
// survives the ANSI code page whole.
const std::string kGerman = "Z\xC3\xA4hne_\xC3\xBC.raw";
const std::string kJapanese = "\xE6\xAD\xAF\xE7\xA7\x91.raw";

// A failed conversion returns null, which becomes an empty wide string, so the Win32 calls below
// never receive a null pointer.
std::wstring Wide(const std::string& utf8) {
    const wchar_t* wide = ToWideChar(utf8.c_str());
    return wide ? std::wstring(wide) : std::wstring();
}

// Any attribute value other than INVALID_FILE_ATTRIBUTES means the system found the path, whether
// it is a file or a folder.
bool Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The folder's names as the system lists them, without "." and "..".
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(Wide(folder + "/*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(ToMultiByte(name.c_str()));
    } while (FindNextFileW(find, &found));
    // The loop ends when FindNextFileW returns false, and the search handle is released only after
    // that.
    FindClose(find);
    return names;
}

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address in
    // text, hence the cast of &text and the LocalFree below.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? ToMultiByte(text) : "";
    if (text)
        LocalFree(text);
    // The trailing line break and spaces are trimmed so the text can be compared directly with the
    // writer's Error().
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

// ToWideChar must produce UTF-16 surrogate pairs, and ToMultiByte must return null for a surrogate
// that is not properly paired.
TEST(WindowsText, WideTextIsUtf16) {
    // U+1F9B7 (tooth) is the surrogate pair D83E DDB7 in UTF-16.
    const wchar_t* wide = ToWideChar("\xF0\x9F\xA6\xB7");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide),
              (std::wstring{static_cast<wchar_t>(0xD83E), static_cast<wchar_t>(0xDDB7)}));
    const wchar_t pair[] = {static_cast<wchar_t>(0xD83E), static_cast<wchar_t>(0xDDB7), 0};
    ASSERT_NE(ToMultiByte(pair), nullptr);
    EXPECT_STREQ(ToMultiByte(pair), "\xF0\x9F\xA6\xB7");
    // A surrogate without its partner names no character.
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD83E), L'b', 0};
    EXPECT_EQ(ToMultiByte(lone), nullptr);
    const wchar_t lowFirst[] = {static_cast<wchar_t>(0xDDB7), static_cast<wchar_t>(0xD83E), 0};
    EXPECT_EQ(ToMultiByte(lowFirst), nullptr);
    EXPECT_EQ(ToWideChar("\xED\xA0\xBE"), nullptr);
}

// The pixel bytes hold CR LF (0D 0A) and Ctrl+Z (1A), which a text-mode read
// would turn into LF or take for the end of the file.
TEST(WindowsReader, NonAsciiNamesAndBinaryBytes) {
    TempDir dir;
    // 0D and 0A appear in both orders, so the file holds a CR LF pair whichever byte order the
    // levels are stored in.
    const std::vector<uint16_t> levels = {0x0A0D, 0x001A, 0x0D0A, 0xFFFF,
                                          0x1A1A, 0x0000, 0x0D0D, 0x0A0A};
    for (const std::string& name : {kGerman, kJapanese}) {
        SCOPED_TRACE(name);
        const std::string path = dir.writeLevels(name, levels);
        ASSERT_TRUE(Exists(path));
        DentalRAWReader reader;
        ASSERT_TRUE(reader.Load(path)) << reader.LastFailure();
        std::vector<uint16_t> pixels;
        ASSERT_TRUE(reader.GetPixels(pixels));
        EXPECT_EQ(pixels, levels);
        DentalRAWReader wide;
        // A second reader loads the same file through the wide-character overload. Its 8 pixels
        // match the number of levels written.
        ASSERT_TRUE(wide.Load(Wide(path).c_str())) << wide.LastFailure();
        EXPECT_EQ(wide.PixelCount(), 8);
    }
}

TEST(WindowsReader, MissingFileGivesTheSystemReason) {
    TempDir dir;
    DentalRAWReader reader;
    EXPECT_FALSE(reader.Load(dir.file(kGerman)));
    // The expected text is the reader's prefix followed by the standard message for a missing
    // file.
    EXPECT_EQ(reader.LastFailure(), "cannot open: No such file or directory");
}

TEST(WindowsFolder, ListsAndStepsThroughNonAsciiNames) {
    TempDir dir;
    // The ASCII letters in front decide the order, case folded.
    const std::string german = "a_" + kGerman;
    const std::string japanese = "C_" + kJapanese;
    for (const std::string& name :
         {japanese, std::string("b.RAW"), german, std::string("notes.txt")})
        dir.write(name, {1, 2});
    // notes.txt is left out while b.RAW is kept, so the extension match ignores case.
    const std::vector<std::string> names = RawFileNames(dir.path());
    EXPECT_EQ(names, (std::vector<std::string>{german, "b.RAW", japanese}));
    // The neighbour keeps the folder part as given and joins the name with
    // Windows' own separator: the paths are equal element by element.
    std::string next;
    ASSERT_TRUE(NeighbourRawFile(dir.file(german), 1, next));
    EXPECT_EQ(std::filesystem::u8path(next), std::filesystem::u8path(dir.file("b.RAW"))) << next;
    ASSERT_TRUE(NeighbourRawFile(next, 1, next));
    EXPECT_EQ(std::filesystem::u8path(next), std::filesystem::u8path(dir.file(japanese))) << next;
    DentalRAWReader reader;
    EXPECT_TRUE(reader.Load(next)) << reader.LastFailure();
    // The Japanese name is last in the order, so a further forward step finds no neighbour and
    // returns false.
    EXPECT_FALSE(NeighbourRawFile(next, 1, next));
}

TEST(WindowsWriter, ReplacesAnExistingFileUnderANonAsciiName) {
    TempDir dir;
    const std::string target = dir.write("Bild_\xC3\xA4.png", {'o', 'l', 'd'});
    AtomicFile file(target);
    ASSERT_TRUE(file.Open()) << file.Error();
    // The CR LF and Ctrl+Z bytes must reach the file unchanged, which a text-mode write would not
    // guarantee.
    const std::string bytes = "new\r\n\x1A\n";
    ASSERT_TRUE(file.Write(bytes));
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(FileContents(target), bytes);
    // Only the target remains, so nothing the writer created along the way is left behind after
    // Commit.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"Bild_\xC3\xA4.png"});
}

TEST(WindowsWriter, WritesANewFileWithBackslashes) {
    TempDir dir;
    std::string target = dir.file(kJapanese + ".csv");
    // The whole path is given with backslashes, so the writer must handle Windows' own separator
    // in the folder part as well.
    for (char& c : target)
        if (c == '/')
            c = '\\';
    AtomicFile file(target);
    ASSERT_TRUE(file.Open()) << file.Error();
    ASSERT_TRUE(file.Write(std::string("level,count\n")));
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(FileContents(target), "level,count\n");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{kJapanese + ".csv"});
}

// As most Windows programs open a file: reading and writing shared, deletion
// not, so the file cannot be replaced while they hold it.
TEST(WindowsWriter, TargetHeldOpenStaysAndTheReasonIsTheSystems) {
    TempDir dir;
    const std::string target = dir.write("held.png", {'o', 'l', 'd'});
    const HANDLE held =
        CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    AtomicFile file(target);
    ASSERT_TRUE(file.Open()) << file.Error();
    ASSERT_TRUE(file.Write(std::string("new")));
    const bool committed = file.Commit();
    // The handle is closed right after Commit and before any check, so the file is released for
    // the content read and for TempDir's cleanup even if a check fails.
    CloseHandle(held);
    EXPECT_FALSE(committed);
    // Either reason is accepted, since replacing a file held without delete sharing can be
    // reported as a sharing violation or as access denied.
    const std::vector<std::string> reasons = {SystemMessage(ERROR_SHARING_VIOLATION),
                                              SystemMessage(ERROR_ACCESS_DENIED)};
    EXPECT_TRUE(file.Error() == reasons[0] || file.Error() == reasons[1]) << file.Error();
    EXPECT_EQ(FileContents(target), "old");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"held.png"});
}

// A disk that fills up after 70000 bytes, past the first buffer of 65536.
TEST(WindowsWriter, FailedWriteLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string target = dir.write(kGerman + ".png", {'o', 'l', 'd'});
    FailingWrites full(70000, ENOSPC);
    AtomicFile file(target);
    ASSERT_TRUE(file.Open()) << file.Error();
    const std::string block(100000, 'x');
    const bool wrote = file.Write(block);
    // The 100000-byte block is larger than the 70000-byte limit, so the failure may show in Write
    // or only when Commit flushes. The check accepts both.
    EXPECT_FALSE(wrote && file.Commit());
    EXPECT_EQ(file.Error(), "No space left on device");
    EXPECT_EQ(FileContents(target), "old");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{kGerman + ".png"});
}

TEST(WindowsWriter, MissingFolderFails) {
    TempDir dir;
    // The folder does not exist, so Open has to fail before any bytes are written.
    AtomicFile file(dir.file("no such folder") + "\\out.png");
    EXPECT_FALSE(file.Open());
    EXPECT_EQ(file.Error(), "No such file or directory");
}

// Explorer drops plain paths, one a line; file URIs still come from other
// programs.
TEST(WindowsDrop, PlainPathsAndFileUris) {
    struct Case {
        std::string list;
        bool accepted;
        std::string path;
    };
    // The first line of a CR LF list is taken. Drive, forward-slash and UNC paths pass as given,
    // while file URIs are percent-decoded and lose the slash in front of the drive. Drive-relative
    // and relative paths, a UNC path with no server, and other schemes are refused.
    const Case cases[] = {
        {"C:\\scans\\" + kGerman + "\r\nD:\\other.raw\r\n", true, "C:\\scans\\" + kGerman},
        {"c:/scans/a.raw", true, "c:/scans/a.raw"},
        {"\\\\server\\share\\a.raw", true, "\\\\server\\share\\a.raw"},
        {"file:///C:/scans/Z%C3%A4hne_%C3%BC.raw", true, "C:/scans/" + kGerman},
        {"file://localhost/D:/a.raw", true, "D:/a.raw"},
        {"C:relative.raw", false, ""},
        {"scans\\a.raw", false, ""},
        {"\\\\\\a.raw", false, ""},
        {"http://example.com/a.raw", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The first output is filled by the call but is not checked here.
        std::string first;
        std::string path;
        EXPECT_EQ(FirstDroppedPath(c.list, first, path), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(path, c.path);
        }
    }
}

} // namespace
