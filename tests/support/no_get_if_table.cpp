// A library under the interface-table library's name that lacks GetIfTable.

extern "C" __attribute__((visibility("default"))) int GetIfTableMissing() { return 0; }
