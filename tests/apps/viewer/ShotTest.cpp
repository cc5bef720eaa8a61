// The pictures P writes, without a window: each under a name nothing else holds, whole or not at all.
#include <Shot.h>

#include <Tarn/Image.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A picture no other call makes: noise from the seed, which PNG cannot squeeze much.
Tarn::Image picture(std::uint32_t seed, unsigned int width = 64, unsigned int height = 64)
{
    Tarn::Image image(width, height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (unsigned char& byte : image.pixels) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return image;
}

Viewer::ShotResult shoot(const fs::path& folder, const Tarn::Image& image)
{
    return Viewer::writeShot(folder.string(), image.width, image.height, image.pixels.data());
}

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ShotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/tarn-viewer-shots-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        scratch = name;
        folder = scratch / "shots";
        fs::create_directory(folder);
    }
    void TearDown() override
    {
        ::chmod(folder.c_str(), 0755);
        fs::remove_all(scratch);
    }

    // The names in the shot folder.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            found.insert(entry.path().filename().string());
        return found;
    }

    fs::path scratch;
    fs::path folder;
};

TEST_F(ShotTest, ShotsAreNumberedFromOneAndHoldTheirPicturesWhole)
{
    for (std::uint32_t shot = 1; shot <= 3; ++shot) {
        const Tarn::Image image = picture(shot, 40 + shot, 30);
        const Viewer::ShotResult result = shoot(folder, image);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.path, (folder / ("shot-000" + std::to_string(shot) + ".png")).string());
        const Tarn::Image read = Tarn::readPng(result.path);
        EXPECT_EQ(read.width, image.width);
        EXPECT_EQ(read.height, image.height);
        EXPECT_TRUE(read.pixels == image.pixels) << result.path;
    }
}

// Whatever holds the next name, the shot takes the one after it and leaves the name as it was.
TEST_F(ShotTest, ANameThatIsTakenIsPassedOverAndLeftAlone)
{
    const fs::path taken = folder / "shot-0001.png";
    const fs::path elsewhere = scratch / "elsewhere.png";
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<void()> check; // that it is as it was
    } cases[] = {
        {"a file", [&] { std::ofstream(taken) << "someone's picture"; },
         [&] { EXPECT_EQ(contents(taken), "someone's picture"); }},
        {"a link that leads nowhere", [&] { fs::create_symlink(elsewhere, taken); },
         [&] {
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(taken)));
             EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere))) << "the shot went through the link";
         }},
        {"a link to a file",
         [&] {
             std::ofstream(elsewhere) << "a picture elsewhere";
             fs::create_symlink(elsewhere, taken);
         },
         [&] { EXPECT_EQ(contents(elsewhere), "a picture elsewhere"); }},
        {"a folder", [&] { fs::create_directory(taken); }, [&] { EXPECT_TRUE(fs::is_directory(taken)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::remove(elsewhere);
        fs::create_directory(folder);
        c.make();
        const Tarn::Image image = picture(7);
        const Viewer::ShotResult result = shoot(folder, image);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.path, (folder / "shot-0002.png").string());
        EXPECT_TRUE(Tarn::readPng(result.path).pixels == image.pixels);
        c.check();
    }
}

// Two viewers sharing a folder, pressing P at once: every shot of each is there, none written over.
TEST_F(ShotTest, TwoWritersAtOnceLoseNoShot)
{
    constexpr std::uint32_t shots = 150;
    const auto writeAll = [&](std::uint32_t writer) {
        bool good = true;
        for (std::uint32_t shot = 0; shot < shots; ++shot)
            good = shoot(folder, picture(writer * shots + shot, 16, 16)).error.empty() && good;
        return good;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(writeAll(1) ? 0 : 1);
    const bool parentGood = writeAll(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(parentGood);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Each picture tells which shot of which writer it is.
    std::set<std::vector<unsigned char>> expected, found;
    for (std::uint32_t shot = 0; shot < 2 * shots; ++shot)
        expected.insert(picture(shot, 16, 16).pixels);
    for (const std::string& name : names())
        found.insert(Tarn::readPng((folder / name).string()).pixels);
    EXPECT_EQ(names().size(), 2 * shots);
    EXPECT_TRUE(found == expected) << found.size() << " of " << expected.size() << " pictures are there";
}

// Files of this process may grow to so many bytes, as long as the object lives: a write beyond fails as on a
// full disk. The limit's signal would end the test program instead of failing the write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : oldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit limited = old;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old {};
    void (*oldHandler)(int);
};

// A shot that cannot be written says why, naming the file, and leaves nothing under a shot's name.
TEST_F(ShotTest, AShotThatCannotBeWrittenSaysWhyAndLeavesNoFile)
{
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
        rlim_t fileSizeLimit = RLIM_INFINITY;
    };
    std::vector<Case> cases = {
        {"the folder removed", [&] { fs::remove_all(folder); }, "No such file or directory"},
        {"a file in place of the folder",
         [&] {
             fs::remove_all(folder);
             std::ofstream(folder) << "not a folder";
         },
         "Not a directory"},
        // Bytes refused part way, as by a full disk: what was written goes again.
        {"the file system refusing more bytes", [] {}, "File too large", 4096},
    };
    // Permissions do not bind root.
    if (::geteuid() != 0)
        cases.push_back({"a read-only folder", [&] { ::chmod(folder.c_str(), 0555); }, "Permission denied"});

    const Tarn::Image image = picture(3, 128, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(folder.c_str(), 0755);
        fs::remove_all(folder);
        fs::create_directory(folder);
        c.make();
        std::optional<FileSizeLimit> limit;
        if (c.fileSizeLimit != RLIM_INFINITY)
            limit.emplace(c.fileSizeLimit);
        const Viewer::ShotResult result = shoot(folder, image);
        limit.reset();
        EXPECT_EQ(result.path, "");
        EXPECT_EQ(result.error,
                  "cannot write the shot '" + (folder / "shot-0001.png").string() + "': " + std::string(c.reason));
        if (fs::is_directory(folder)) {
            EXPECT_EQ(names(), std::set<std::string>());
        }
    }
}

} // namespace
