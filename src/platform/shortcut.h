// Shortcuts: Windows shell links (.lnk), freedesktop.org link files (.desktop) and symbolic links.
#pragma once

#include <string>
#include <string_view>

// The longest target the caller's buffer holds (260 bytes with its terminating zero).
inline constexpr size_t kShortcutTargetMax = 259;

// Reads the target of the shortcut at `link_path` into `target` (GBK, cut to kShortcutTargetMax
// bytes). Returns true when the shortcut could be loaded; a shortcut without a file-system target
// then yields an empty text. False (with `target` empty) for a file that is none of these kinds or
// that is damaged.
//   .lnk: the local base path joined with the common path suffix; else the network path; else the
//         relative path resolved against the link's folder. Texts stay as Windows wrote them
//         ("C:\dir\file"); the ANSI strings of the link are read in code page 936.
//   .desktop: Type=Link with a file: URL gives that file; Type=Application gives the program of
//         its Exec line (looked up on PATH when it has no folder); other entries have no target.
//   symbolic link: its target, made absolute against the link's folder.
bool ResolveShortcut(const std::string& link_path, std::string* target);

// `path` with "." and ".." components and repeated "/" removed, without consulting the file
// system ("/.." stays "/").
std::string NormalizePath(std::string_view path);
