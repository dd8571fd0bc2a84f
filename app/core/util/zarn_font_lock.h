#pragma once

#include <shared_mutex>

// Qt adds an application font straight into the font library's shared list of faces, without a
// lock of the library's own, while a PDF render on a worker may be sorting that list to find a
// substitute for a font the file does not embed. Adding a face therefore holds this lock alone;
// rendering a page shares it.
namespace ZarnFontLock {

std::shared_mutex& mutex();

} // namespace ZarnFontLock
