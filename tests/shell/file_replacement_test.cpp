/*
 * Tests replace_file and the temporary names it uses, on real files. Each fixture test gets a new
 * folder and a fixed umask, feeds the bytes through a descriptor and then checks contents, mode
 * and the names left in the folder. The last test uses a pipe and a second thread to change the
 * folder while a save is running.
 */
#include "file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace qlr {
namespace {

namespace fs = std::filesystem;

class FileReplacement : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the string must be writable and
        // holds the folder's name afterwards.
        std::string pattern = (fs::temp_directory_path() / "qlr-replace-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Fixes the mode of new files whatever the caller's mask is: 0666 without 022 gives 0644.
        // TearDown restores the old mask.
        old_mask = umask(022);
    }
    void TearDown() override {
        umask(old_mask);
        fs::remove_all(folder);
    }

    // A descriptor that reads `text`, from a file outside the folder under test.
    int source_of(const std::string& text) {
        auto path = fs::temp_directory_path() / ("qlr-source-" + std::to_string(getpid()));
        std::ofstream(path, std::ios::binary) << text;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The name goes at once, but the open descriptor still reads the data. Later calls can
        // therefore reuse the same name; the caller closes the descriptor.
        fs::remove(path);
        return fd;
    }

    // Hidden names are included, so a leftover temporary file, whose name starts with a dot, would
    // show up.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    fs::path folder;
    mode_t old_mask = 0;
};

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat looks at the entry itself, so a link at the path would not pass as the file it points to.
mode_t mode_of(const fs::path& path) {
    struct stat info{};
    EXPECT_EQ(lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(TemporaryName, FitsOneDirectoryEntryAndCutsOnlyBetweenCharacters) {
    EXPECT_EQ(temporary_name_pattern("list.csv"), ".list.csv.XXXXXX");
    // The pattern adds a dot and seven more characters, 8 bytes in all. With a NAME_MAX of 255,
    // names up to 247 bytes fit whole and longer ones are cut, so the range covers both sides.
    for (size_t length = 240; length <= NAME_MAX; ++length) {
        auto name = temporary_name_pattern(std::string(length, 'a'));
        EXPECT_LE(name.size(), static_cast<size_t>(NAME_MAX)) << length;
        EXPECT_EQ(name.substr(name.size() - 7), ".XXXXXX");
    }
    // 124 two-byte characters: the cut at 247 bytes would split the last one, so it goes before it.
    std::string wide;
    for (int i = 0; i < 124; ++i) {
        wide += "\xC3\xBC";
    }
    auto name = temporary_name_pattern(wide);
    // Of the 248 bytes, 123 whole characters or 246 bytes remain, which makes a name of 1 + 246 +
    // 7 = 254 bytes.
    EXPECT_EQ(name, "." + wide.substr(0, 246) + ".XXXXXX");
}

TEST_F(FileReplacement, WritesANewFileWithTheUsersModeAndLeavesNothingElse) {
    int source = source_of("a,b\r\n");
    auto target = folder / "list.csv";
    EXPECT_EQ(replace_file(target.string(), source), std::nullopt);
    close(source);
    EXPECT_EQ(contents(target), "a,b\r\n");
    EXPECT_EQ(mode_of(target), 0644U);
    EXPECT_EQ(names(), std::set<std::string>{"list.csv"});
}

TEST_F(FileReplacement, KeepsTheModeOfTheFileItReplaces) {
    auto target = folder / "private.csv";
    std::ofstream(target) << "old";
    // 0600 differs from the 0644 a new file would get, so the check below can tell a kept mode
    // from a default one.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    int source = source_of("new");
    EXPECT_EQ(replace_file(target.string(), source), std::nullopt);
    close(source);
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(mode_of(target), 0600U);
}

TEST_F(FileReplacement, ReplacesALinkAtTheTargetInsteadOfWritingWhereItPoints) {
    auto elsewhere = folder / "elsewhere";
    std::ofstream(elsewhere) << "keep";
    auto target = folder / "list.csv";
    fs::create_symlink(elsewhere, target);
    int source = source_of("export");
    EXPECT_EQ(replace_file(target.string(), source), std::nullopt);
    close(source);
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(contents(target), "export");
    EXPECT_EQ(contents(elsewhere), "keep");
}

TEST_F(FileReplacement, NamesOfUpTo255BytesWork) {
    // From 248 bytes on the temporary name must be shortened, although the target's own name is
    // still allowed.
    for (size_t length = 248; length <= NAME_MAX; ++length) {
        auto target = folder / std::string(length, 'n');
        int source = source_of("x");
        EXPECT_EQ(replace_file(target.string(), source), std::nullopt) << length;
        close(source);
        EXPECT_EQ(contents(target), "x") << length;
        fs::remove(target);
    }
    // Each target was removed in the loop, so anything left would be a temporary file.
    EXPECT_TRUE(names().empty());
}

TEST_F(FileReplacement, AFailureGivesTheSystemsReasonAndLeavesNothing) {
    auto target = folder / "list.csv";
    std::ofstream(target) << "old";
    // Reading a folder fails half way through the save.
    int source = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(replace_file(target.string(), source), "Is a directory");
    close(source);
    // The old file survives because the target is replaced only after all bytes have been copied.
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(names(), std::set<std::string>{"list.csv"});

    // Here the target's folder does not exist, so no temporary file can be made beside it.
    int other = source_of("x");
    EXPECT_EQ(replace_file((folder / "missing" / "list.csv").string(), other),
              "No such file or directory");
    close(other);
}

// Someone who can write the folder swaps a link in for the temporary file while the bytes are
// still coming: nothing is written through it and the target is not replaced by it.
TEST_F(FileReplacement, ATemporaryFileSwappedForALinkIsNeitherWrittenThroughNorRenamed) {
    auto victim = folder / "victim";
    std::ofstream(victim) << "untouched";
    auto target = folder / "list.csv";
    // The pipe keeps replace_file waiting for bytes until the thread writes them, which leaves
    // time to swap the temporary file.
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    std::thread attacker([&] {
        std::string temporary;
        // Polls until the temporary file appears; its random ending is unknown, so only the fixed
        // start of the name is compared.
        while (temporary.empty()) {
            for (const auto& name : names()) {
                if (name.starts_with(".list.csv.")) {
                    temporary = name;
                }
            }
        }
        auto link = folder / "link";
        fs::create_symlink(victim, link);
        // Renaming puts the link in place of the temporary file in one step, so the name is never
        // absent.
        fs::rename(link, folder / temporary);
        const std::string bytes = "export";
        EXPECT_EQ(write(pipe_ends[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        // Closing the only write end lets the reader see the end of the data; otherwise
        // replace_file would wait forever.
        close(pipe_ends[1]);
    });
    auto failure = replace_file(target.string(), pipe_ends[0]);
    // Joined before the ASSERT below, which may return early: destroying a thread that is still
    // joinable ends the process.
    attacker.join();
    close(pipe_ends[0]);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("was replaced while saving"), std::string::npos);
    EXPECT_EQ(contents(victim), "untouched");
    // symlink_status does not follow links, so even a dangling link left at the target would count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

}  // namespace
}  // namespace qlr
