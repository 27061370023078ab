#pragma once

#include <string>

// Reading what a file manager hands over when files are dropped: a
// text/uri-list (one URI a line, CR LF or LF, lines starting with '#' are
// comments). Only local files are accepted: "file:///path",
// "file://localhost/path" and "file:/path", with their percent-escapes
// decoded byte for byte (so "%C3%A4" gives the UTF-8 bytes of 'ä'), or a bare
// absolute path, as some toolkits deliver it. On Windows, where Explorer drops
// plain paths one a line, "C:\scans\a.raw" and "\\server\share\a.raw" are taken
// as they are and "file:///C:/scans/a.raw" gives "C:/scans/a.raw".

// The local path that `uri` names; false, `path` untouched, for a URI of any
// other scheme or host, a malformed or NUL escape, or an empty path.
bool LocalPathFromUri(const std::string& uri, std::string& path);

// The first entry of `uriList` (comments and blank lines skipped) in `first`,
// and its local path in `path` when LocalPathFromUri accepts it. False when
// the list has no entry or its first entry is not a local file; `first` then
// holds what was refused (empty for no entry).
bool FirstDroppedPath(const std::string& uriList, std::string& first, std::string& path);
