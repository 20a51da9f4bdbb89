// Lists of member names that two records share: one macro applies an
// action to each name, so that the members are copied (COPY_MEMBERS), or
// written under their own names, from one list instead of a line each.
// Used by the driver's stats exports and by the tool's reading and writing
// of them; header only.
#pragma once

// Each rescan of MEMBER_LIST_EXPAND_ expands one more name; 4 * 4 * 4 * 4
// rescans are far more than the longest record has members.
#define MEMBER_LIST_PARENS_ ()
#define MEMBER_LIST_EXPAND_(...) \
    MEMBER_LIST_EXPAND3_(MEMBER_LIST_EXPAND3_(MEMBER_LIST_EXPAND3_(MEMBER_LIST_EXPAND3_(__VA_ARGS__))))
#define MEMBER_LIST_EXPAND3_(...) \
    MEMBER_LIST_EXPAND2_(MEMBER_LIST_EXPAND2_(MEMBER_LIST_EXPAND2_(MEMBER_LIST_EXPAND2_(__VA_ARGS__))))
#define MEMBER_LIST_EXPAND2_(...) \
    MEMBER_LIST_EXPAND1_(MEMBER_LIST_EXPAND1_(MEMBER_LIST_EXPAND1_(MEMBER_LIST_EXPAND1_(__VA_ARGS__))))
#define MEMBER_LIST_EXPAND1_(...) __VA_ARGS__
#define MEMBER_LIST_STEP_(action, name, ...) \
    action(name) __VA_OPT__(MEMBER_LIST_AGAIN_ MEMBER_LIST_PARENS_(action, __VA_ARGS__))
#define MEMBER_LIST_AGAIN_() MEMBER_LIST_STEP_

// action(name) for each name, in the order given.
#define FOR_EACH_MEMBER(action, ...) __VA_OPT__(MEMBER_LIST_EXPAND_(MEMBER_LIST_STEP_(action, __VA_ARGS__)))

// to.name = from.name for each name (what the assignment converts, it
// converts: an atomic is loaded, a bool becomes 0 or 1).
#define COPY_MEMBER_(name) member_list_to_.name = member_list_from_.name;
#define COPY_MEMBERS(to, from, ...)                                                                                    \
    [](auto &member_list_to_, const auto &member_list_from_) { FOR_EACH_MEMBER(COPY_MEMBER_, __VA_ARGS__) }(to, from)
