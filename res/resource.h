// Control IDs of the four dialog templates and the icon. Read by the resource
// compiler and by the dialog procedures; plain #defines so that both can.
#pragma once

// Numbers the controls in one block per dialog, and a number is unique only within its own block.
// The same value names different controls elsewhere: 1016 is IDC_MAIN_SORT, IDC_CUT_SECOND_TIME
// and IDC_TAG_ARTIST. Code that handles an ID must therefore know which dialog it came from, and a
// new ID has to be checked against its own block.
#define IDI_VORLIX              102

// VORLIX_JP, the main dialog
#define IDC_MAIN_END            1000
#define IDC_MAIN_LIST           1001
#define IDC_MAIN_STATUS         1002
#define IDC_MAIN_JOIN           1003
#define IDC_MAIN_ADD_FILE       1004
#define IDC_MAIN_CLEAR          1005
#define IDC_MAIN_OUTPUT_FILE    1006
#define IDC_MAIN_OUTPUT         1007
#define IDC_MAIN_EXTENSION      1008
#define IDC_MAIN_CUT_SIZE       1009
#define IDC_MAIN_SPLIT          1010
#define IDC_MAIN_COMPARE        1011
#define IDC_MAIN_SYNC_CHECK     1012
#define IDC_MAIN_HEAD_TEXT      1013
#define IDC_MAIN_DUMP           1014
#define IDC_MAIN_SYNC_SEARCH    1015
#define IDC_MAIN_SORT           1016
#define IDC_MAIN_RENAME         1017
#define IDC_MAIN_TAG_EDIT       1018
#define IDC_MAIN_EXTRACT        1019
#define IDC_MAIN_START          1020
#define IDC_MAIN_HEADER         1021
#define IDC_MAIN_CUT_BY_TIME    1022
#define IDC_MAIN_LYRICS         1026

// CUTBYTIME
#define IDC_CUT_CANCEL          2
#define IDC_CUT_WHOLE_TIME      1031
#define IDC_CUT_RUN             1032
#define IDC_CUT_FIRST_TIME      1033
// Out of sequence with its neighbours, but free within this block.
#define IDC_CUT_SECOND_TIME     1016

// MP3TAG
#define IDC_TAG_WRITE           1
// 1 and 2 are the values of IDOK and IDCANCEL, which the Windows dialog manager sends for Enter
// and Esc, so renumbering these buttons would cut them off from those keys.
#define IDC_TAG_CANCEL          2
#define IDC_TAG_COMMENT         1002
#define IDC_TAG_TITLE           1015
#define IDC_TAG_ARTIST          1016
#define IDC_TAG_ALBUM           1017
#define IDC_TAG_YEAR            1018
#define IDC_TAG_TRACK           1019
#define IDC_TAG_PATH            1020
#define IDC_TAG_GENRE_NUMBER    1021
#define IDC_TAG_PLAY            1023
#define IDC_TAG_GENRE_LIST      1030

// LYRICS
#define IDC_LYR_WRITE           1
#define IDC_LYR_CANCEL          2
#define IDC_LYR_REMOVE          3
#define IDC_LYR_PATH            1020
#define IDC_LYR_TOTAL           1024
#define IDC_LYR_REFRESH         1025
#define IDC_LYR_DATA            1026
#define IDC_LYR_ID              1027
#define IDC_LYR_NEXT            1029
