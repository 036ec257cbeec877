// Limits the application sets itself, with their reasons.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/limits.h"

namespace ofd::app::limits {

// The loopback bridge reads a request's line and headers up to this size:
// the page's requests carry a handful of short headers, and a client that
// sends more is not our page.
inline constexpr std::size_t kBridgeHeaderBytes = 16 * 1024;

// The largest request body the bridge accepts: command arguments are small
// JSON objects; the largest are path lists of a few thousand files.
inline constexpr std::size_t kBridgeBodyBytes = 32 * 1024 * 1024;

// How long the bridge waits for the rest of a request before it drops the
// connection, so a stalled client cannot hold a connection thread forever.
inline constexpr std::chrono::seconds kBridgeReadTimeout{30};

// A request's line and headers must arrive this soon after it connects:
// the page sends them at once; a client that trickles them is not our page.
inline constexpr std::chrono::seconds kBridgeHeadTimeout{5};

// At most this many connections wait for their heads at once; a new one
// pushes the oldest out, so unfinished requests cannot fill the bridge.
inline constexpr std::size_t kBridgePendingConnections = 32;

// On stop, how long the bridge waits for its connection threads: the page
// is going away with the program, and the program ends within a second.
inline constexpr std::chrono::milliseconds kBridgeStopWait{300};

// At most this many connections are served at once (the page needs a few:
// one event stream and its calls); the rest are refused with 503.
inline constexpr std::size_t kBridgeConnections = 64;

}  // namespace ofd::app::limits

namespace ofd::app::limits {

// File collection reads at most this many folder entries in one call: a
// drop of "/" or of a huge network share would otherwise hold the command
// thread for minutes. What was found until then is returned.
inline constexpr std::size_t kCollectEntries = 200'000;

}  // namespace ofd::app::limits

namespace ofd::app::limits {

// The page's file chooser lists at most this many entries of one folder;
// a folder holds more only in places no document is picked from.
inline constexpr std::size_t kBrowseEntries = 20'000;

}  // namespace ofd::app::limits

namespace ofd::app::limits {

// The largest input file a job, a preview or a check reads: the package
// cap, since no package holds more than it unpacks to, and a PDF of that
// size is no document a desktop tool converts. Larger files are refused
// by their size before a byte is read.
inline constexpr std::uint64_t kInputFileBytes = ofd::kMaxPackageDecompressedBytes;

// The largest configuration backup an import reads: a backup holds the
// settings and the metadata templates, a few kilobytes each, and parsing
// JSON takes several times its size in memory; a larger file is no backup
// of ours.
inline constexpr std::uint64_t kConfigBackupBytes = std::uint64_t{64} << 20;

}  // namespace ofd::app::limits
