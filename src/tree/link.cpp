// Linking nodes into their holders' lists: at the end of a list, beside a
// node of the list, and out of it. Every list stays doubly linked with its
// holder's first and last links at its ends.
//
// Insertion beside a node and unlinking count as tree changes
// (xd_tree_changed): they move nodes that searches may have learnt about.
// Appending at the end does not: it moves no node that is already linked.
#include "tree/tree.h"

namespace {

xd_node **first_of(xd_node *holder, const xd_node *n) {
    return n->kind == XD_ATTRIBUTE ? &holder->first_attr : &holder->first_child;
}

xd_node **last_of(xd_node *holder, const xd_node *n) {
    return n->kind == XD_ATTRIBUTE ? &holder->last_attr : &holder->last_child;
}

} // namespace

void xd_link_last(xd_node *parent, xd_node *child) {
    child->parent = parent;
    xd_node **first = first_of(parent, child);
    xd_node **last = last_of(parent, child);
    child->next = nullptr;
    child->prev = *last;
    if (*last != nullptr)
        (*last)->next = child;
    else
        *first = child;
    *last = child;
}

void xd_append_child(xd_node *parent, xd_node *child) {
    if (parent == nullptr || child == nullptr)
        return;
    if (parent->kind == XD_DOCUMENT && child->kind != XD_ELEMENT && child->kind != XD_PI)
        return;
    xd_link_last(parent, child);
}

void xd_link_beside(xd_node *cur, xd_node *n, bool before) {
    xd_tree_changed();
    xd_node *holder = cur->parent;
    xd_node **first = first_of(holder, n);
    xd_node **last = last_of(holder, n);
    n->parent = holder;
    if (before) {
        n->prev = cur->prev;
        n->next = cur;
        if (cur->prev != nullptr)
            cur->prev->next = n;
        else
            *first = n;
        cur->prev = n;
    } else {
        n->next = cur->next;
        n->prev = cur;
        if (cur->next != nullptr)
            cur->next->prev = n;
        else
            *last = n;
        cur->next = n;
    }
}

void xd_unlink(xd_node *n) {
    xd_node *holder = n->parent;
    if (holder == nullptr)
        return;
    xd_tree_changed();
    xd_node **first = first_of(holder, n);
    xd_node **last = last_of(holder, n);
    if (n->prev != nullptr)
        n->prev->next = n->next;
    else if (*first == n)
        *first = n->next;
    if (n->next != nullptr)
        n->next->prev = n->prev;
    else if (*last == n)
        *last = n->prev;
    n->next = nullptr;
    n->prev = nullptr;
}
