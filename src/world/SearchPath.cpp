/*
 * Finds the next step toward a target cell with an A* search. GetNextPos puts the start on the
 * open list and expands the front node again and again until that node is the target or lies
 * kMaxSteps away, then follows the parent links back to the first step. Expand creates or improves
 * the neighbours, and PassDown hands a shorter route on from a closed node. The containers hold
 * the state of one search, so an instance can run only one at a time.
 */
#include "world/SearchPath.h"

#include "world/MapUnit.h"

#include <cstdlib>

TSearchPathClass* SearchPathClass = nullptr;

TSearchPathClass::Node* TSearchPathClass::NewNode(int32_t x, int32_t y, int32_t g, int32_t tx, int32_t ty,
                                                  Node* parent) {
    // Nodes are linked by raw pointers, which works because a deque does not move its elements
    // when it grows at the end.
    nodes_.emplace_back();
    Node* n = &nodes_.back();
    n->x = x;
    n->y = y;
    n->g = g;
    // Columns plus rows, although a diagonal step costs 1: from (0,0) to (3,3) h is 6 for a path
    // of 3 steps. The estimate pulls hard toward the target, and the path found need not be the
    // shortest.
    n->h = std::abs(tx - x) + std::abs(ty - y);
    n->f = n->g + n->h;
    n->parent = parent;
    cells_[Key(x, y)] = n;
    return n;
}

void TSearchPathClass::InsertOpen(Node* n) {
    auto it = open_.begin();
    while (it != open_.end() && (*it)->f < n->f) ++it;
    n->place = open_.insert(it, n);
    n->open = true;
}

// Uses its own stack instead of recursion. A child is pushed only when its g drops, so cycles
// among the children links come to an end.
void TSearchPathClass::PassDown(Node* q) {
    auto treat = [&](Node* from) {
        for (Node* c : from->children) {
            // Expand fills the slots from 0 without gaps, so the first null ends the list.
            if (!c) break;
            if (from->g + 1 < c->g) {
                c->g = from->g + 1;
                c->f = c->g + c->h;
                c->parent = from;
                stack_.push_back(c);
            }
        }
    };
    treat(q);
    while (!stack_.empty()) {
        Node* n = stack_.back();
        stack_.pop_back();
        treat(n);
    }
}

void TSearchPathClass::Expand(Node* p, int32_t tx, int32_t ty) {
    static const int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    size_t slot = 0;
    for (int i = 0; i < 8; ++i) {
        int32_t cx = p->x + kDx[i], cy = p->y + kDy[i];
        bool target = cx == tx && cy == ty;
        // The target cell is accepted without asking the map, so a path can lead to a cell that is
        // itself occupied.
        if (!target && !(maper_ && maper_->IsMoveable(cx, cy))) continue;
        int32_t g = p->g + 1;
        auto found = cells_.find(Key(cx, cy));
        if (found != cells_.end()) {
            Node* c = found->second;
            p->children[slot++] = c;
            if (g < c->g) {
                c->g = g;
                c->f = g + c->h;
                c->parent = p;
                // An open node keeps its place; a closed one passes the gain to its descendants.
                if (!c->open) PassDown(c);
            }
            continue;
        }
        Node* c = NewNode(cx, cy, g, tx, ty, p);
        InsertOpen(c);
        p->children[slot++] = c;
    }
}

bool TSearchPathClass::GetNextPos(int32_t x, int32_t y, int32_t tx, int32_t ty, int32_t& nx, int32_t& ny) {
    nodes_.clear();
    open_.clear();
    cells_.clear();
    stack_.clear();
    expansions_ = 0;
    InsertOpen(NewNode(x, y, 0, tx, ty, nullptr));
    Node* stop = nullptr;
    while (!open_.empty()) {
        Node* n = open_.front();
        if (n->g >= kMaxSteps || (n->x == tx && n->y == ty)) {
            stop = n;
            break;
        }
        open_.pop_front();
        n->open = false;
        ++expansions_;
        Expand(n, tx, ty);
    }
    bool found = stop != nullptr;
    // Back up to the node with g of 1, the first step. A search that starts on its target stops at
    // g 0 and answers the start cell itself.
    if (found) {
        while (stop->g > 1 && stop->parent) stop = stop->parent;
        nx = stop->x;
        ny = stop->y;
    }
    nodes_.clear();
    open_.clear();
    cells_.clear();
    return found;
}
