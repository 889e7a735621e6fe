#pragma once

#include <QString>

namespace biometrics::intelbras {

// LocalizaPessoaPorControle: the CodigoPessoa of the person the controller reported. A numeric
// user id is looked for in controle (members, staff users, personal trainers, outsourced
// workers); otherwise, or when nobody has it, the members are searched by the name's pattern
// (nameLikePattern). The one member it matches gets the user id in controle, so the id finds
// her next time; a pattern that matches several members finds nobody, since taking the first
// would give another person's access away. "" when nobody is found. Throws core::DatabaseError.
QString LocalizaPessoaPorControle(const QString &userId, const QString &userName);

} // namespace biometrics::intelbras
