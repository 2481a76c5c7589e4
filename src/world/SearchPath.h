#pragma once
// A* search over the eight neighbours of a cell, bounded to paths of 20 steps: the answer is
// the first step toward the target, or toward the most promising cell when it is farther or
// cannot be reached within the bound.
#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>

class TMaper;

class TSearchPathClass {
public:
    static constexpr int32_t kMaxSteps = 20;

    void SetMaper(const TMaper* maper) { maper_ = maper; }
    // False (nx, ny untouched) when no cell can be stepped on.
    bool GetNextPos(int32_t x, int32_t y, int32_t tx, int32_t ty, int32_t& nx, int32_t& ny);
    // Nodes the last search expanded (for measuring).
    int32_t LastExpansions() const { return expansions_; }

private:
    struct Node {
        int32_t f = 0, h = 0, g = 0, x = 0, y = 0;
        Node* parent = nullptr;
        Node* children[8] = {};
        bool open = false;
        std::list<Node*>::iterator place;
    };
    Node* NewNode(int32_t x, int32_t y, int32_t g, int32_t tx, int32_t ty, Node* parent);
    void InsertOpen(Node* n);
    void Expand(Node* p, int32_t tx, int32_t ty);
    void PassDown(Node* q);
    static uint64_t Key(int32_t x, int32_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }

    const TMaper* maper_ = nullptr;
    std::deque<Node> nodes_;                     // every node of the running search
    std::list<Node*> open_;                      // ascending f; among equal f the newest first
    std::unordered_map<uint64_t, Node*> cells_;  // cell -> its node, open or closed
    std::deque<Node*> stack_;
    int32_t expansions_ = 0;
};

// The one path search of the server (created by the start-up).
extern TSearchPathClass* SearchPathClass;
