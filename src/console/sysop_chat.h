#pragma once

#include <holtrane/core/door.h>

namespace holtrane {

// F10: a chat between the sysop and the caller on a cleared screen, both
// typing into it and each seeing what the other types, until Esc on the
// local keyboard. The minutes it took (across midnight too) are given back
// to the caller; an input it interrupted goes on with the text it held
// before. F10 is ignored while a chat runs (and, as F9 disarms it, while
// the sysop has switched the local display off); the chat arms it again as
// it ends. A display the drop file started off leaves F10 armed: the chat
// runs, drawn on the caller's side. The other traps stay live.
void SysopChat(Door& door);

}  // namespace holtrane
