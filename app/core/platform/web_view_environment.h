#pragma once

namespace ZarnPlatform {

// Settings the embedded web view reads once, before the application object exists: the GPU
// blocklist is ignored, so software OpenGL still gives the 3D view WebGL 2, and a process that
// runs as root (where the browser's sandbox cannot start) runs the web view without it. Flags
// already set by the user are kept.
void prepareWebViewEnvironment();

} // namespace ZarnPlatform
