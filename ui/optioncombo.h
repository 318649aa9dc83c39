#pragma once

class OptionTable;
class QComboBox;

// Appends every label of the table to the combo box, in order; no box, nothing.
void fillComboBox(QComboBox* box, const OptionTable& table);
