// Internal services of the document tree.
#ifndef XD_TREE_H
#define XD_TREE_H

#include "cobxml.h"

// Node linking (link.cpp).
//
// Links child at the end of parent's attribute list (attributes) or child
// list (everything else). Text and attributes are not linked under the
// document node; they stay the caller's.
void xd_append_child(xd_node *parent, xd_node *child);
// The same without the document node's rule (pass-through text may stand
// directly under a document node); neither argument NULL.
void xd_link_last(xd_node *parent, xd_node *child);
// Links n into the list that holds cur (attribute list for an attribute),
// right before or right after cur, with cur's holder as its parent. A tree
// change.
void xd_link_beside(xd_node *cur, xd_node *n, bool before);
// Takes n out of its holder's list (nothing when n has no holder); n keeps
// its parent link. A tree change.
void xd_unlink(xd_node *n);

// Ancestors of a node below the document node (0 for a root element); -1
// when the node does not hang under a document node.
int32_t xd_node_depth(const xd_node *n);

// A process-wide count of the changes that move or release nodes of a tree
// (insertion beside a node, unlinking, release). Appending at the end of a
// list is not counted: it moves no node that is already linked. Searches
// may keep what they learnt about a tree while the count stays the same.
uint64_t xd_tree_generation();
void xd_tree_changed();

// Name rule: 1 when the node's name and namespace satisfy the item.
// rec is accepted and not used (match.cpp).
int32_t xd_match_item(const xd_node *node, const xd_item *item, const xd_record *rec);

// The n bytes of document text (an item's name or namespace) in the form
// of node's tree: malloc'd, *out_n bytes; NULL when the tree keeps document
// text as it stands. A tree parsed from a document in another declared
// encoding keeps its names in that encoding; the name rule compares an
// item's non-ASCII names with such a tree's through this conversion, which
// the exchange layer (the one that knows those encodings) sets; until it
// is set, names compare as bytes.
using xd_tree_text_form = char *(*)(const xd_node *node, const char *text, size_t n,
                                    size_t *out_n);
void xd_set_tree_text_form(xd_tree_text_form form);

// Path rule: 1 when the node's ancestors correspond level by level to the
// item's ancestors, the walk ending at the document node with the item
// chain used up.
int32_t xd_path_match(const xd_node *node, const xd_item *item);

// Both rules hold: the node corresponds to the item.
bool xd_corresponds(const xd_node *node, const xd_item *item, const xd_record *rec);

// Record-level navigation (search.cpp).
//
// Positioning: the search from start (qZt_xe_xml_dom_search), and when it
// finds nothing the same search from each ancestor in turn up to the
// document node, passing over the subtree already searched. A node found
// deeper than start's element is not taken. NULL when nothing is found.
xd_node *xd_search_climbing(xd_node *start, xd_item *item, xd_record *rec, uint32_t count);
// Read-next: the node it moves on to from the current node, which has been
// read (the next corresponding sibling of the item's node); NULL when none.
xd_node *xd_move_on(xd_node *current, xd_item *item, xd_record *rec);

#endif
