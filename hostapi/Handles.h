// Host handles. Each kind is its own opaque struct pointer, so that the
// compiler refuses to pass one kind where another is expected. The host owns
// every object behind them; the plug-in only passes them back.
#pragma once

#include <cstdint>

namespace tervane {

struct PluginRefOpaque;
struct DescriptorOpaque;
struct ReferenceOpaque;
struct DialogOpaque;
struct ItemOpaque;
struct ListOpaque;
struct EntryOpaque;
struct NotifierOpaque;
struct TrackerOpaque;
struct DrawerOpaque;
struct StringOpaque;

using PluginRef = PluginRefOpaque*;
using DescriptorRef = DescriptorOpaque*;
using ReferenceRef = ReferenceOpaque*;
using DialogRef = DialogOpaque*;
using ItemRef = ItemOpaque*;
using ListRef = ListOpaque*;
using EntryRef = EntryOpaque*;
using NotifierRef = NotifierOpaque*;
using TrackerRef = TrackerOpaque*;
using DrawerRef = DrawerOpaque*;
// The host's reference-counted string object. The one UI hooks gives is the
// caller's: it releases it through the string suite once it is done with it.
using StringRef = StringOpaque*;

// The one-byte boolean of the action descriptor suite: 0 false, anything
// else true.
using HostBool = uint8_t;
// The dialog manager's boolean is four bytes: the host reads and writes all
// of them (a one-byte answer would leave the upper bytes undefined).
using DialogBool = int32_t;

}  // namespace tervane
