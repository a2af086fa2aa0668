#pragma once
// The vidararid options file the cockpit's tests start from.
namespace CockpitTest
{
// Seven modules as the outside host writes them: one without texts, one that
// solves by itself without offering it, the reset button's row, and stored events.
inline constexpr char kSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<VidaZuzevUdiruv>
  <settings>
    <Regscrub>
      <CheckModuleName>Regscrub</CheckModuleName>
      <ids_name>IDS_VIDARARID_NAME</ids_name>
      <ids_description>IDS_VIDARARID_DESCRIPTION</ids_description>
      <automodepossible>1</automodepossible>
      <disable>0</disable>
      <autosolve>0</autosolve>
      <Events><Event id="1">old</Event></Events>
    </Regscrub>
    <Junksweep>
      <CheckModuleName>Junksweep</CheckModuleName>
      <ids_name>IDS_VIDARARID_NAME</ids_name>
      <ids_description>IDS_VIDARARID_DESCRIPTION</ids_description>
      <disable>1</disable>
      <Events><Event id="2">old</Event></Events>
    </Junksweep>
    <Webscrub>
      <CheckModuleName>Webscrub</CheckModuleName>
      <ids_name>IDS_VIDARARID_NAME</ids_name>
      <ids_description>IDS_VIDARARID_DESCRIPTION</ids_description>
      <automodepossible>1</automodepossible>
      <autosolve>1</autosolve>
    </Webscrub>
    <Netwatch>
      <autosolve>1</autosolve>
      <disable>0</disable>
    </Netwatch>
    <Softrefresh>
      <CheckModuleName>Softrefresh</CheckModuleName>
      <ids_name>IDS_VIDARARID_NAME</ids_name>
      <ids_description>IDS_VIDARARID_DESCRIPTION</ids_description>
    </Softrefresh>
    <Drivefresh>
      <CheckModuleName>Drivefresh</CheckModuleName>
      <ids_name>IDS_VIDARARID_NAME</ids_name>
      <ids_description>IDS_VIDARARID_DESCRIPTION</ids_description>
      <disable>1</disable>
      <Events><Event id="3">old</Event></Events>
    </Drivefresh>
    <x#xax#asd#></x#xax#asd#>
  </settings>
</VidaZuzevUdiruv>
)";
} // namespace CockpitTest
