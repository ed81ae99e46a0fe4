#pragma once
// A list of separated cuts owned by a test: every record is released and freed at the end.

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"

struct CutList {
    lpcut_in *head = nullptr;
    CutList() = default;
    CutList(const CutList &) = delete;
    CutList &operator=(const CutList &) = delete;
    ~CutList()
    {
        while (head != nullptr) {
            lpcut_in *next = head->next;
            KStsp_release_lpcut_in(head);
            KSutil_free_bytes(head);
            head = next;
        }
    }
    int size() const
    {
        int n = 0;
        for (lpcut_in *c = head; c != nullptr; c = c->next) n++;
        return n;
    }
};
