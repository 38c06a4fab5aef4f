// What a long run tells the person watching it: the action in hand, how
// far a pass has come, and messages. The passes talk to this interface
// only; the panel on a screen, the line printer off one and the tests'
// recorders are its implementations.
#pragma once

#include "ctl/message_sink.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace arecon {

// An area as the person watching sees it: its tag, the name of its
// storage type and its group.
struct AreaShown {
    std::string_view tag;
    std::string_view type;
    std::uint8_t group = 0;
};

class Progress : public MessageSink {
public:
    virtual void action(std::string_view text) = 0;
    // A pass starts counting its areas from zero again.
    virtual void startCount() = 0;
    // `done` areas of the pass's `total` are handled, `last` the last of
    // them. Told once per block of areas, not for each one, and always for
    // the pass's last area.
    virtual void areasDone(std::int64_t done, std::int64_t total, const AreaShown& last) = 0;
    // message(text, detail), from MessageSink: something the user must
    // read, a warning while the run goes on or the failure that ended it.
};

}  // namespace arecon
