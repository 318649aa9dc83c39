/*
 * Adds a table's labels after any items the box already has.
 */
#include "ui/optioncombo.h"

#include "app/optiontable.h"

#include <QComboBox>

void fillComboBox(QComboBox* box, const OptionTable& table)
{
    if (!box)
        return;
    for (const QString& label : table.labels)
        box->addItem(label);
}
