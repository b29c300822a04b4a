#pragma once
// An ordered list of remembered key-to-name pairs ("best guesses"), read from
// the profile when constructed. A save writes this list's own changes since
// it was read (pairs added, pairs removed) onto what the profile holds at
// that moment, so what another program saved meanwhile is kept.
// Lookups and Add cost the same for ten pairs or ten thousand: the pairs are
// indexed by key, and a removed pair leaves a gap that is closed later.
// Additions wait, coalesced by key, until a position is read or the list is
// saved: a run adds the pair of every record it writes. The
// pairs are taken from what the profile held at construction when the list
// is first looked at, so a run that never looks at a list does not build it,
// and a save of a few additions to such a list sets only the entries that
// change.
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cstring.h"
#include "platform/profile.h"

class CAssociationList : public CObject {
public:
    explicit CAssociationList(const CString& listName);
    ~CAssociationList() override;   // saves what is not saved yet, then empties it
    CAssociationList(const CAssociationList&) = delete;
    CAssociationList& operator=(const CAssociationList&) = delete;

    CString Lookup(const CString& key) const;
    int IndexOf(const CString& key) const;
    void Add(const CString& key, const CString& value, bool allowSame);
    int GetCount() const;
    CString GetKey(int i) const;
    CString GetValue(int i) const;
    void RemoveAt(int i);
    void RemoveAll();
    const CString& GetListName() const { return ListName; }
    // Changes not saved yet.
    bool HasChanges() const;
    // Forgets the changes: nothing of them will be saved.
    void DiscardChanges();
    // Saves now, in one replacement of the profile. False, with the reason,
    // when the profile could not be saved: the changes stay for the next save.
    bool Save(CString* reason = nullptr);
    // Saves several lists in one replacement of the profile.
    static bool SaveLists(std::initializer_list<CAssociationList*> lists, CString& reason);

private:
    class Pairs;
    class Recent;
    struct Change {
        bool added = true;   // else removed
        CString key;
        CString value;
    };
    // What a save leaves the list with: the merged pairs, or (none) the
    // pairs it holds, or the list as the profile holds it after the save.
    struct Applied {
        std::unique_ptr<Pairs> merged;
        bool fromProfile = false;
    };
    // Replays this list's changes on the pairs the profile holds now and
    // writes the result into the editor.
    Applied ApplyTo(CProfileEditor& editor) const;
    void WriteAdditions(CProfileEditor& editor) const;
    void Adopt(Applied applied, const CProfileSnapshot& written);
    // Store, without the additions that wait.
    Pairs& Loaded() const;
    // Store with every addition.
    Pairs& Positioned() const;
    // The waiting additions go to Store (when it is made) and to Changes.
    void ApplyRecent() const;

    // Keys and Values, in list order; made when the list is first looked at,
    // from Unread (what the profile held at construction or after a save)
    // and the additions made before.
    mutable std::unique_ptr<Pairs> Store;
    mutable CProfileSnapshot Unread;
    // The parse of the profile that Store was read from, while Store is that
    // reading plus Changes, all of them additions.
    mutable std::optional<uint64_t> Base;
    CString ListName;
    mutable std::unique_ptr<Recent> Added;   // made at the first Add
    mutable std::vector<Change> Changes;
    mutable size_t CompactedSize = 0;   // of Changes, after its last compaction
    void CompactChanges() const;
};
