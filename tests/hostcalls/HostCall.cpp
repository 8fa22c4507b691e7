/*
 * Runs a host call in a forked child, so that a crash, a hang or an escaped exception ends the
 * child and becomes a readable test failure. The child sends its findings through a pipe as lines
 * led by a word such as answer, fault or closed, while its printed output goes to a temporary
 * file. runInChild() reads the pipe until it ends or the deadline passes, reaps the child and
 * turns the lines into an Outcome. The test then judges that Outcome against its row.
 */
#include "HostCall.h"

#include "AudioThreadCalls.h"
#include "EditorWindow.h"
#include "Plugin.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace vemla::orvek::hostcalls
{
std::string answerName (tresult answer)
{
    switch (answer)
    {
    case kResultOk:
        return "kResultOk";
    case kResultFalse:
        return "kResultFalse";
    case kInvalidArgument:
        return "kInvalidArgument";
    case kNotImplemented:
        return "kNotImplemented";
    case kInternalError:
        return "kInternalError";
    case kNotInitialized:
        return "kNotInitialized";
    case kOutOfMemory:
        return "kOutOfMemory";
    case kNoInterface:
        return "kNoInterface";
    case anyRefusal:
        return "anything but kResultOk";
    default:
        return std::to_string (answer);
    }
}

namespace
{
// Long enough for a million-sample block under AddressSanitizer; a hung child is killed after it.
constexpr auto childTimeout = std::chrono::seconds (300);

void writeAll (int fd, const std::string& text)
{
    // A write may take only part of the text, so the loop goes on from what was taken. On an error
    // the rest is dropped, and the parent notices by the line it misses.
    for (size_t done = 0; done < text.size();)
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += (size_t) n;
    }
}

// A newline inside a message would split it in two, and the parent would read the second half as a
// report of its own.
std::string oneLine (std::string text)
{
    for (auto& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// The child: sets up, makes the call, reports the answer and what it found, then closes the
// plug-in as a host does and reports that it got through. It never returns.
[[noreturn]] void runChild (const Call& call, int reportFd)
{
    // The answer is written while the session still lives; leaving the block then destroys it. A
    // crash during closing therefore still leaves the answer in the pipe, and the closed line is
    // what goes missing.
    try
    {
        Session session;
        Report report;
        const auto answer = call (session, report);
        std::string lines = "answer " + std::to_string (answer) + "\n";
        for (auto& fault : report.faults)
            lines += "fault " + oneLine (fault) + "\n";
        writeAll (reportFd, lines);
    }
    catch (const SetupError& e)
    {
        writeAll (reportFd, "setup " + oneLine (e.what()) + "\n");
    }
    catch (const std::exception& e)
    {
        // Out of a plug-in's call, an exception ends a host: so it ends the child.
        writeAll (reportFd, "threw " + oneLine (e.what()) + "\n");
        ::_exit (70);
    }
    catch (...)
    {
        writeAll (reportFd, "threw something that is not a std::exception\n");
        ::_exit (70);
    }
    writeAll (reportFd, "closed\n");
    // No exit handlers: the parent's test framework and leak checks are not the child's to run.
    ::_exit (0);
}

struct Outcome
{
    bool answered = false, closed = false, timedOut = false;
    tresult answer = 0;
    std::vector<std::string> faults;
    std::string setupError, thrown, output;
    int status = 0;
};

std::string readFile (int fd)
{
    // The child's descriptors are duplicates of this one and share its file position, which stands
    // after the child's last write. Without the rewind nothing would be read.
    std::string text;
    ::lseek (fd, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = ::read (fd, buffer, sizeof buffer)) > 0;)
        text.append (buffer, (size_t) n);
    return text;
}

Outcome runInChild (const Call& call)
{
    int reportPipe[2];
    if (::pipe (reportPipe) != 0)
        throw std::runtime_error ("no pipe");
    // The child's own output (a sanitizer's report, an abort message) goes to a file for the failure message.
    char outputPath[] = "/tmp/orvek-host-call-XXXXXX";
    // The name is removed at once; the file itself lasts until the last descriptor on it closes,
    // so nothing is left behind even if the child is killed.
    const int outputFd = ::mkstemp (outputPath);
    ::unlink (outputPath);
    // Text still buffered at the fork would be copied into the child and could come out a second
    // time in its output.
    std::fflush (stdout);
    std::fflush (stderr);

    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close (reportPipe[0]);
        ::dup2 (outputFd, STDOUT_FILENO);
        ::dup2 (outputFd, STDERR_FILENO);
        runChild (call, reportPipe[1]);
    }
    ::close (reportPipe[1]);

    Outcome outcome;
    std::string lines;
    // One deadline covers the whole call: the time left is worked out again for each wait, so a
    // child that keeps writing cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + childTimeout;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        pollfd fd{ reportPipe[0], POLLIN, 0 };
        // The check for time left comes first because poll takes a negative timeout as waiting
        // forever. A result of 0 from poll means the time ran out.
        if (left.count() <= 0 || ::poll (&fd, 1, (int) left.count()) == 0)
        {
            outcome.timedOut = true;
            ::kill (child, SIGKILL);
            break;
        }
        char buffer[4096];
        const auto n = ::read (reportPipe[0], buffer, sizeof buffer);
        // Zero is the end of the pipe, reached once no write end is open; the parent has closed
        // its own for that reason.
        if (n <= 0)
            break;
        lines.append (buffer, (size_t) n);
    }
    ::close (reportPipe[0]);
    ::waitpid (child, &outcome.status, 0);
    // Read only after the child has been reaped, so that its last words are in the file.
    outcome.output = readFile (outputFd);
    ::close (outputFd);

    std::istringstream in (lines);
    for (std::string line; std::getline (in, line);)
    {
        // "fault a b" gives the word "fault" and the rest "a b"; "closed" has no space, so the
        // whole line is the word and the rest is empty.
        const auto space = line.find (' ');
        const auto word = line.substr (0, space), rest = space == std::string::npos ? "" : line.substr (space + 1);
        if (word == "answer")
        {
            outcome.answered = true;
            outcome.answer = (tresult) std::stol (rest);
        }
        else if (word == "fault")
            outcome.faults.push_back (rest);
        else if (word == "setup")
            outcome.setupError = rest;
        else if (word == "threw")
            outcome.thrown = rest;
        else if (word == "closed")
            outcome.closed = true;
    }
    return outcome;
}

std::string howItEnded (const Outcome& outcome)
{
    // Asked first, because a child killed at the deadline also counts as ended by a signal and
    // would be described as a crash.
    if (outcome.timedOut)
        return "hung (killed after " + std::to_string (childTimeout.count()) + " s)";
    if (WIFSIGNALED (outcome.status))
        return std::string ("crashed: ") + sigabbrev_np (WTERMSIG (outcome.status));
    if (WIFEXITED (outcome.status) && WEXITSTATUS (outcome.status) != 0)
        return "exited with " + std::to_string (WEXITSTATUS (outcome.status));
    // Empty stands for a normal exit with status 0; the test relies on that.
    return "";
}

// Where a sanitizer's report starts in the child's output, else its last lines: what happened.
std::string tailOf (const std::string& output)
{
    if (output.empty())
        return "";
    auto from = output.find ("==ERROR");
    if (from == std::string::npos)
        from = output.find ("WARNING: ThreadSanitizer");
    if (from == std::string::npos)
        from = output.find ("runtime error");
    if (from == std::string::npos)
    {
        // Steps back to the fortieth newline from the end, or to the start of a shorter text. A
        // closing newline counts as one of them, so such output shows its last 39 lines.
        from = output.size();
        for (int lines = 0; from > 0 && lines < 40; --from)
            if (output[from - 1] == '\n')
                ++lines;
    }
    // Moves back to the start of the line, since a match such as "runtime error" can lie in the
    // middle of one.
    from = output.rfind ('\n', from) == std::string::npos ? 0 : output.rfind ('\n', from) + 1;
    return "\nchild's output:\n" + output.substr (from, 8000);
}
} // namespace

// The checks go from the most telling cause to the least: each FAIL ends the test, so a setup
// error or exception is not reported again as a missing answer.
TEST_P (HostCallTest, Answers)
{
    const auto& row = GetParam();
    if (row.countsCalls)
    {
        const auto reach = audiothread::reach();
        if (reach == audiothread::Reach::behindSanitizer)
            GTEST_SKIP() << "the sanitizer's allocation calls come before the counter's: nothing would be counted";
        ASSERT_EQ (reach, audiothread::Reach::counted) << "the counter does not see this program's malloc and free";
    }
    if (row.needsDisplay && ! displayReachable())
        GTEST_SKIP() << "no X display: CTest runs this row under a virtual one (xvfb-run)";
    // Rows whose answer is a count print it as a number, as a count of 0 or 1 would otherwise
    // appear under a result's name.
    const auto answerName = [&row] (tresult answer)
    { return row.answersCount ? std::to_string (answer) : hostcalls::answerName (answer); };
    const auto outcome = runInChild (row.call);
    const auto ending = howItEnded (outcome);

    if (! outcome.setupError.empty())
        FAIL() << "observed: not set up: " << outcome.setupError << tailOf (outcome.output);
    if (! outcome.thrown.empty())
        FAIL() << "observed: threw an exception out of the plug-in: " << outcome.thrown << " (expected "
               << answerName (row.expected) << ")";
    if (! outcome.answered)
        FAIL() << "observed: " << (ending.empty() ? "no answer" : ending) << " (expected " << answerName (row.expected)
               << ")" << tailOf (outcome.output);

    // anyRefusal is matched by every answer except kResultOk, so it is not compared as a value.
    const bool rightAnswer = row.expected == anyRefusal ? outcome.answer != kResultOk : outcome.answer == row.expected;
    EXPECT_TRUE (rightAnswer) << "observed: answered " << answerName (outcome.answer) << ", expected "
                              << answerName (row.expected);
    // Faults fail the row even when the answer is right, and ADD_FAILURE lets all of them be
    // listed.
    for (auto& fault : outcome.faults)
        ADD_FAILURE() << "observed: answered " << answerName (outcome.answer) << " and " << fault;
    EXPECT_TRUE (outcome.closed && ending.empty()) << "observed: answered " << answerName (outcome.answer) << ", then "
                                                   << (ending.empty() ? "did not close" : ending)
                                                   << " while the host closed the plug-in" << tailOf (outcome.output);
}
} // namespace vemla::orvek::hostcalls
