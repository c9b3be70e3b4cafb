// What the tests of the sound-file tools share: sound files read and
// written with libsndfile, and a fixture that runs a tool's executable in a
// folder of its own and captures its exit status and output.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tooltest {

struct Sound {
    int rate = 48000;
    int channels = 1;
    std::vector<float> samples;  // interleaved
    int format = 0;
    // The vector counts single values, not frames: 96000 values in 2 channels are 48000 frames.
    // The channel count is a divisor here, so it must not be zero.
    int64_t frames() const { return static_cast<int64_t>(samples.size()) / channels; }
};

// The format argument decides how the file is encoded; the format field of the sound is not read
// here. A failed open ends only this function, so the calling test runs on unless it checks for a
// fatal failure.
inline void writeSound(const std::string& path, const Sound& sound, int format) {
    SF_INFO info = {};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_float(file, sound.samples.data(), sound.frames()), sound.frames());
    sf_close(file);
}

// A function that returns a value cannot use the ASSERT macros, so a failed open is recorded as a
// failure and the caller gets a default sound with no samples.
inline Sound readSound(const std::string& path) {
    Sound sound;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.format = info.format;
    // The buffer is sized in single values while the read below counts frames: 100 stereo frames
    // need room for 200 floats.
    sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

// A file that cannot be opened reads as an empty string, so the result does not tell a missing
// file from an empty one.
inline std::string readText(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class ToolFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/tool_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + folder_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        DIR* directory = ::opendir(folder_.c_str());
        while (dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(directory);
        // readdir promises no order; sorting lets a test compare the names with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // environment: NAME=VALUE settings added to the tool's own.
    ToolRun runTool(const char* tool, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {}) const {
        ToolRun result;
        // Both capture files live in the test's folder and are removed once read, so a later
        // folderEntries lists neither of them.
        const std::string outPath = path(".stdout");
        const std::string errPath = path(".stderr");
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            // From here relative paths, including that of the tool itself, resolve inside the
            // folder. Status 126 means the folder could not be entered, 127 that the tool could
            // not be started. _exit keeps the forked copy of the test program from running its
            // exit handlers.
            if (::chdir(folder_.c_str()) != 0) ::_exit(126);
            // putenv keeps the pointer instead of copying; the strings live until execv. Being in
            // the child, the change never reaches the test process.
            for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(tool));
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(tool, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A tool ended by a signal has no exit code and reports -1, which no normal exit can give.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readText(outPath);
        result.err = readText(errPath);
        ::unlink(outPath.c_str());
        ::unlink(errPath.c_str());
        return result;
    }

    std::string folder_;
};

}  // namespace tooltest
