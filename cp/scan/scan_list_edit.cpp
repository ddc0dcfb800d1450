#include "cp/scan/scan_list_edit.h"
#include "cp/upcalls.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kMemberTable = 0x112FF;
// Scan list record (table 0x110).
constexpr uint32_t kFieldKind = 0x11006;
constexpr uint32_t kFieldP1Kind = 0x11007;
constexpr uint32_t kFieldP2Kind = 0x11008;
constexpr uint32_t kFieldTalkbackKind = 0x1100A;
constexpr uint32_t kFieldIncludeSelected = 0x1100C;
constexpr uint32_t kFieldP1Entry = 0x11016;
constexpr uint32_t kFieldP2Entry = 0x11017;
constexpr uint32_t kFieldTalkbackEntry = 0x11018;
constexpr uint32_t kFieldHead = 0x11019;
constexpr uint32_t kFieldPoolStart = 0x11025;
constexpr uint32_t kFieldP2Removable = 0x11029;
constexpr uint32_t kFieldPoolSize = 0x1102C;
// Member node (table 0x112).
constexpr uint32_t kFieldItem = 0x11201;
constexpr uint32_t kFieldNext = 0x11202;
constexpr uint32_t kFieldPrev = 0x11203;
constexpr uint32_t kFieldRemovable = 0x11204;
// Global record 0 of table 0x111.
constexpr uint32_t kFieldMixedLists = 0x11104;

constexpr uint32_t kFixedPriority = 3;  // priority kind written by the make-priority edits

bool g_mixed_known;
bool g_mixed;
ScanListEditWrite g_trace[SCAN_EDIT_TRACE_CAPACITY];
uint32_t g_trace_count;

uint32_t Read(uint32_t id, uint16_t record) {
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, id);
  return db_ReadField(nullptr, id, record, 0, 32, 0, 0);
}

uint16_t Read16(uint32_t id, uint16_t record) { return static_cast<uint16_t>(Read(id, record)); }

bool FixedKind(uint32_t kind) { return kind == 1 || kind == 3; }

// A node a ring may name: not 0 (none) and within the member table.
bool Listed(uint16_t node) { return node != 0 && node < db_GetRecordCount(nullptr, kMemberTable); }

// One writer session: the statuses of every write are OR-ed and checked at
// End (a fatal stop may unwind, so this is no destructor's work).
class Session {
 public:
  explicit Session(uint16_t list) : list_(list) {
    const uint8_t status = db_BeginWrite(kInstance, &w_, 0);
    if (status != 0 || w_ == nullptr) SYS_FATAL(status, list);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void End() {
    status_ |= db_EndWrite(&w_, nullptr, nullptr);
    if (status_ != 0) SYS_FATAL(status_, list_);
  }

  void Write(uint32_t id, uint16_t record, uint32_t value) {
    if (g_trace_count < SCAN_EDIT_TRACE_CAPACITY) g_trace[g_trace_count] = {id, record, value};
    g_trace_count++;
    db_WriteField(w_, id, record, 0, 0, value);
    status_ |= db_WaitWrite(w_);
  }

  // A next or previous field of a neighbour; a neighbour that is node 0 or
  // beyond the table (a damaged ring) is logged and left alone, so record 0
  // is never written.
  void Relink(uint32_t field, uint16_t node, uint16_t value) {
    if (!Listed(node)) {
      log_Error(CP_LOG_SCAN_EDIT_NODE_ZERO, HAL_HERE(), list_, value);
      return;
    }
    Write(field, node, value);
  }

 private:
  DbWriter* w_ = nullptr;
  uint32_t status_ = 0;
  uint16_t list_;
};

// The first free node of the list's pool (next 0), never node 0 nor a record
// beyond the member table; 0 when none.
uint16_t FreeNode(uint16_t list) {
  const uint32_t start = Read(kFieldPoolStart, list);
  const uint32_t end = start + Read(kFieldPoolSize, list);
  const uint32_t records = db_GetRecordCount(nullptr, kMemberTable);
  for (uint32_t node = start == 0 ? 1 : start; node < end && node < records; ++node) {
    if (Read(kFieldNext, static_cast<uint16_t>(node)) == 0) return static_cast<uint16_t>(node);
  }
  return 0;
}

struct Removal {
  uint16_t head;
  uint16_t removed;
  bool stopped;  // one member was left
};

// Unlinks every node holding entry, walking the ring once from its head and
// never below one member left. Reads see the codeplug as it was before the
// edit, so the node after the last one is the head as it is now.
Removal Unlink(Session* s, uint16_t list, uint16_t entry, uint16_t members) {
  const uint16_t first = Read16(kFieldHead, list);
  const uint32_t pool = Read(kFieldPoolSize, list);
  Removal r = {first, 0, false};
  uint16_t prev = Read16(kFieldPrev, first);
  uint32_t remaining = members;
  uint16_t node = first;
  for (uint32_t steps = 0;; ++steps) {
    if (steps >= pool) {
      log_Error(CP_LOG_SCAN_EDIT_RING_LONG, HAL_HERE(), list, pool);
      break;
    }
    const uint16_t next = Read16(kFieldNext, node);
    if (!Listed(next)) {
      // A ring broken here: this node is left as it is.
      log_Error(CP_LOG_SCAN_EDIT_NODE_ZERO, HAL_HERE(), list, node);
      break;
    }
    const uint16_t live_next = next == first ? r.head : next;
    if (Read16(kFieldItem, node) == entry) {
      if (remaining <= 1) {
        r.stopped = true;
        break;
      }
      s->Relink(kFieldPrev, live_next, prev);
      s->Relink(kFieldNext, prev, live_next);
      s->Write(kFieldItem, node, 0);
      s->Write(kFieldPrev, node, 0);
      s->Write(kFieldNext, node, 0);
      if (node == r.head) r.head = live_next;
      r.removed++;
      remaining--;
    } else {
      prev = node;
    }
    if (next == first) break;
    node = next;
  }
  return r;
}

uint32_t Toggle(uint16_t list, uint16_t entry) {
  uint16_t node = 0;
  if (!cfg_FindListMember(list, entry, &node)) return cp_ScanListAdd(list, entry);
  if (Read(kFieldRemovable, node) == 0) return SCAN_EDIT_REFUSED;
  if (FixedKind(Read(kFieldP1Kind, list)) && Read(kFieldP1Entry, list) == entry) return SCAN_EDIT_FIXED_PRIORITY1;
  if (FixedKind(Read(kFieldP2Kind, list)) && Read(kFieldP2Entry, list) == entry && Read(kFieldP2Removable, list) == 0) {
    return SCAN_EDIT_REFUSED;
  }
  const uint32_t talkback = Read(kFieldTalkbackKind, list);
  if ((talkback == 0 || talkback == 4 || talkback == 5) && Read(kFieldTalkbackEntry, list) == entry) {
    return SCAN_EDIT_IS_TALKBACK;
  }
  return cp_ScanListRemove(list, entry);
}

// Make priority 1 or 2: the kind and entry fields, and the talkback entry
// when the talkback kind follows that priority.
uint32_t MakePriority(uint16_t list, uint16_t entry, uint32_t kind_field, uint32_t entry_field,
                      uint32_t talkback_follows, uint32_t result) {
  if (cfg_CountListTrunkedMembers(list) != 0 && !cfg_IsEntryP25Trunked(entry)) return SCAN_EDIT_NOT_TRUNKED;
  const uint32_t talkback = Read(kFieldTalkbackKind, list);
  Session s(list);
  s.Write(kind_field, list, kFixedPriority);
  s.Write(entry_field, list, entry);
  if (talkback == talkback_follows) s.Write(kFieldTalkbackEntry, list, entry);
  s.End();
  return result;
}

uint32_t Dispatch(uint16_t list, uint16_t entry, uint32_t operation) {
  switch (operation) {
    case SCAN_EDIT_ADD:
      return cp_ScanListAdd(list, entry);
    case SCAN_EDIT_REMOVE:
      return cp_ScanListRemove(list, entry);
    case SCAN_EDIT_TOGGLE:
      return Toggle(list, entry);
    case SCAN_EDIT_PRIORITY1:
      return MakePriority(list, entry, kFieldP1Kind, kFieldP1Entry, 4, SCAN_EDIT_PRIORITY1_SET);
    case SCAN_EDIT_PRIORITY2:
      return MakePriority(list, entry, kFieldP2Kind, kFieldP2Entry, 5, SCAN_EDIT_PRIORITY2_SET);
    case SCAN_EDIT_TALKBACK: {
      Session s(list);
      s.Write(kFieldTalkbackEntry, list, entry);
      s.End();
      return SCAN_EDIT_TALKBACK_SET;
    }
    default:
      log_Error(CP_LOG_SCAN_EDIT_UNKNOWN_OP, HAL_HERE(), operation, list);
      return SCAN_EDIT_NOT_TRUNKED;
  }
}

void EditOnCp(void* args) { cp_ScanListEdit(static_cast<ScanListEditRequest*>(args)); }

}  // namespace

void cp_ScanListEditPost(const ScanListEditRequest* request) {
  void* args = sys_PostCall(TASK_CP, EditOnCp, sizeof(ScanListEditRequest));
  std::memcpy(args, request, sizeof(ScanListEditRequest));
  sys_PostCommit(TASK_CP);
}

void cp_ScanListEdit(ScanListEditRequest* request) {
  if (request->done == nullptr) SYS_FATAL(request->operation, request->list);
  g_trace_count = 0;
  const uint32_t result = Dispatch(request->list, request->entry, request->operation);
  request->done(&result);
}

uint32_t cp_ScanListAdd(uint16_t list, uint16_t entry) {
  const uint16_t head = Read16(kFieldHead, list);
  if (head == 0) log_Error(CP_LOG_SCAN_EDIT_HEAD_ZERO, HAL_HERE(), list, entry);
  const uint16_t last = Listed(head) ? Read16(kFieldPrev, head) : 0;
  if (Read(kFieldPoolSize, list) <= cfg_CountListMembers(list)) return SCAN_EDIT_FULL;
  const bool trunked = cfg_IsEntryP25Trunked(entry);
  if (trunked && !cfg_GetZoneListFlag31(list)) return SCAN_EDIT_MIXED_REFUSED;
  uint16_t trunked_members = 0;
  uint16_t others = 0;
  (void)cfg_ScanListTrunkedMembers(list, &trunked_members, &others);
  if (!trunked) {
    if (others == 0 && !cp_ScanMixedListsAllowed()) return SCAN_EDIT_MIXED_REFUSED;
    if (others > 4 && (Read(kFieldKind, list) == 3 || trunked_members != 0)) return SCAN_EDIT_MIXED_REFUSED;
  }
  Session s(list);
  const uint16_t node = FreeNode(list);
  if (node == 0) {
    s.End();
    return SCAN_EDIT_FULL;
  }
  s.Write(kFieldItem, node, entry);
  if (head == 0) {
    // An empty list: the new node is a ring of its own and becomes the head.
    s.Write(kFieldNext, node, node);
    s.Write(kFieldPrev, node, node);
    s.Write(kFieldHead, list, node);
  } else {
    s.Write(kFieldNext, node, head);
    s.Write(kFieldPrev, node, last);
    s.Relink(kFieldNext, last, node);
    s.Relink(kFieldPrev, head, node);
  }
  s.End();
  return SCAN_EDIT_ADDED;
}

uint32_t cp_ScanListRemove(uint16_t list, uint16_t entry) {
  const uint16_t members = cfg_CountListMembers(list);
  const uint16_t least = Read(kFieldIncludeSelected, list) != 0 ? 1 : 2;
  if (members <= least) return SCAN_EDIT_TOO_FEW;
  const bool trunked = cfg_IsEntryP25Trunked(entry);
  if (trunked && !cfg_GetZoneListFlag31(list)) return SCAN_EDIT_REFUSED;
  const uint16_t trunked_members = cfg_CountListTrunkedMembers(list);
  const uint32_t others = members - trunked_members;
  const bool allowed = cp_ScanMixedListsAllowed();
  if (trunked_members == 1 && trunked && (Read(kFieldKind, list) == 2 || !allowed || others < least)) {
    return SCAN_EDIT_REFUSED;
  }
  if (others == 1 && !trunked && !(allowed && trunked_members >= least)) return SCAN_EDIT_REFUSED;

  Session s(list);
  if (Read(kFieldP2Entry, list) == entry) s.Write(kFieldP2Kind, list, 0);
  const Removal r = Unlink(&s, list, entry, members);
  s.Write(kFieldHead, list, r.head);
  s.End();
  if (r.removed == 0) return SCAN_EDIT_NOT_MEMBER;
  return r.stopped ? SCAN_EDIT_REMOVED_LAST_LEFT : SCAN_EDIT_REMOVED;
}

bool cp_ScanMixedListsAllowed() {
  if (!g_mixed_known) {
    g_mixed = Read(kFieldMixedLists, 0) != 0;
    g_mixed_known = true;
  }
  return g_mixed;
}

void cp_ScanListEditTestReset() {
  g_mixed_known = false;
  g_mixed = false;
  g_trace_count = 0;
}

uint32_t cp_ScanListEditWrites(const ScanListEditWrite** writes) {
  if (writes != nullptr) *writes = g_trace;
  return g_trace_count < SCAN_EDIT_TRACE_CAPACITY ? g_trace_count : SCAN_EDIT_TRACE_CAPACITY;
}
