/*
 * Checks that the computer identity and the client identity stay the same between calls, and that
 * a client identity is the MD5 of the computer identity and the product name, an empty name
 * standing for the host's own product.
 */
#include "tests/main/AltivoFixture.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/identity/Md5.h"
#include "foundation/system/FileVersionInfo.h"

#include <gtest/gtest.h>

namespace
{
TEST(ClientIdentity, TheHostProgramsIdentityIsThatOfItsProductNameAndStaysTheSame)
{
    // The fixture puts back whatever identity the machine had.
    AltivoFixture restoresIdentity;
    const CString product = GetHostProductName();
    ASSERT_EQ(product, CString(L"Altivo Host Tests"));

    const CString computer = GetComputerId();
    EXPECT_EQ(computer.GetLength(), 32);
    EXPECT_EQ(ResolveComputerId(DefaultComputerIdPlaces()), computer);

    const CString ident = GetClientIdent(CString());
    EXPECT_EQ(ident, GetClientIdent(product));
    EXPECT_EQ(ident, GetClientIdent(CString()));
    // The product name follows the 32 characters directly, with no separator.
    CString seed = computer;
    seed += L"Other Product";
    EXPECT_EQ(GetClientIdent(L"Other Product"), GetTextMD5(seed));
    EXPECT_NE(GetClientIdent(L"Other Product"), ident);
}
} // namespace
