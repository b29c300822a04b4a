#pragma once
// An ordered list of remembered key-to-name pairs ("best guesses"), read from
// the profile when constructed and written back when destroyed.
#include "platform/cstring.h"

class CAssociationList : public CObject {
public:
    explicit CAssociationList(const CString& listName);
    ~CAssociationList() override;   // saves the list, then empties it
    CAssociationList(const CAssociationList&) = delete;
    CAssociationList& operator=(const CAssociationList&) = delete;

    CString Lookup(const CString& key) const;
    int IndexOf(const CString& key) const;
    void Add(const CString& key, const CString& value, bool allowSame);
    int GetCount() const { return Keys.GetSize(); }
    CString GetKey(int i) const { return Keys.GetAt(i); }
    CString GetValue(int i) const { return Values.GetAt(i); }
    void RemoveAt(int i);
    void RemoveAll();
    const CString& GetListName() const { return ListName; }
    // Writes the pairs to the profile now (the destructor does this too).
    void Save() const;

private:
    CStringArray Values;
    CStringArray Keys;
    CString ListName;
};
