@ECHO off
pushd "%~dp0"
DATE /T >> Result.txt
TIME /T >> Result.txt
"%SystemRoot%\System32\cmd.exe" /D /C "FOR %%G IN (*.reg) DO reg import "%%G"" >> Result.txt

:END

popd
@ECHO on

