#pragma once

namespace ZarnPlatform {

// Whether the window system the toolkit is going to use answers. The toolkit ends the process
// when it cannot connect, so this is asked before the application object exists. Platforms
// without a server of their own (offscreen, minimal, a frame buffer) always count as reachable,
// and so do Windows and macOS.
bool displayReachable();

} // namespace ZarnPlatform
