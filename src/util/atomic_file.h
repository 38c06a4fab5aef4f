// A file replaced as a whole or not at all: the new text goes to a
// temporary file beside the target (util/temporary_file.h), which takes
// the target's place only after every byte was written and flushed
// without error. What may be replaced is the application's to judge; this
// is only how.
#pragma once

#include "util/error.h"
#include "util/path_walk.h"
#include "util/result.h"
#include "util/temporary_file.h"
#include "util/unique_fd.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace arecon {

// Until commit() succeeds the target is untouched; the destructor removes
// the temporary, so a run that ends early (an error thrown through it)
// leaves nothing behind.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Writes to `fd` as it is (a standard stream, the null device):
    // nothing is replaced, commit() only closes it.
    void openDirect(UniqueFd fd, const std::string& path);
    // Prepares the replacement of `target`, which is no link: temporaries
    // of the same target left by runs that died are removed first. Every
    // step from here on, the rename included, starts from the directory
    // the walk holds, never from a path (on Windows, from the path). A
    // replaced file keeps its owner and group (Refusal::ownerNotKept where
    // it cannot), its ACLs and extended attributes, file capabilities
    // among them (attributesNotKept), and its whole mode, set-ID and
    // sticky bits included (modeNotKept): judged here, so that a run that
    // cannot keep them stops before it writes, and given again after the
    // last write, which takes set-ID bits and capabilities off a file. On
    // Windows there are none of these to keep.
    //
    // An existing target that can be read needs no temporary while the
    // text written equals its own: a target that may not be written, a
    // temporary that cannot be made (a read-only mount, a directory that
    // may not be written) or written (a full disk, a file-size limit), or
    // one that cannot be given what the old file has, is only an error
    // once the text differs, told by the write or the commit that finds
    // it, and temporaryNotMade() then says whether it is the open's error.
    Error openReplacing(WalkedPath target);
    // Asked right before the temporary takes the target's place, as late
    // as the name can be judged, with the target as the rename will reach
    // it: an error stops the replacement, the temporary removed and the
    // target kept.
    void checkBeforeReplacing(std::function<Error(const WalkedPath&)> check) { beforeReplacing_ = std::move(check); }
    // The steps of a replacing commit(), each told as it is reached, for a
    // caller that times them: begun, then either foundUnchanged or flushed
    // and replaced. The Windows build tells none.
    enum class CommitStep { begun, foundUnchanged, flushed, replaced };
    void tellCommitSteps(std::function<void(CommitStep)> tell) { tellStep_ = std::move(tell); }
    // Writes all of bytes.
    Error write(std::string_view bytes);
    // Flushes to the disk and puts the temporary in the target's place. On
    // failure the temporary is removed and the target stays. A target that
    // already holds the very bytes written is left as it is (its inode and
    // time kept, so a following step can tell that nothing changed) and
    // the temporary removed: keptUnchanged() says so.
    Error commit();
    bool keptUnchanged() const { return unchanged_; }
    bool temporaryNotMade() const { return deferredAtOpen_; }

    const std::string& targetPath() const { return target_.path; }
    const std::string& temporaryPath() const { return temporaryPath_; }

private:
    void discard();
    // The temporary made becomes the file written to; its error otherwise.
    Error takeTemporary(Result<Temporary> made);
    Error failTemporary(Error error, bool atOpen);
    Error keepOwnerAndMode();
    Error keepAttributes();
    // The old target is read back alongside the writes, piece by piece, so
    // no second pass over either file is needed to tell they are equal.
    void startComparing();
    void compareWithOld(std::string_view bytes);
    void stopComparing();
    void differs();
    bool equalsOld() const;
    bool oldStillInPlace() const;

    UniqueFd fd_;
    std::function<Error(const WalkedPath&)> beforeReplacing_;
    std::function<void(CommitStep)> tellStep_ = [](CommitStep) {};
    WalkedPath target_;          // the file that is replaced
    std::string temporaryPath_;  // empty when the target is written directly
    // Bytes written, and how many of them the disk was asked to start on.
    static constexpr std::uint64_t writeBackStep = std::uint64_t{1} << 20;
    std::uint64_t written_ = 0;
    std::uint64_t writtenBack_ = 0;
    // The target as it was when the replacement began, held for its
    // attributes, and whether every byte written so far equals its own.
    UniqueFd old_;
    struct stat oldStatus_ {};
    bool same_ = false;
    // Its owner and mode, which the new file is given; none for a target
    // that was not there.
    bool replacesExisting_ = false;
    struct stat replaced_ {};
    std::vector<char> oldBytes_;
    bool unchanged_ = false;
    bool replacing_ = false;
    // Why the temporary could not be made or written, told only once the
    // text differs from the old.
    Error deferred_;
    bool deferredAtOpen_ = false;
};

}  // namespace arecon
