# Makes the certificates of the HTTPS stand-ins: a test CA, a server certificate for
# 127.0.0.1 signed by it, one for another name signed by it, and a self-signed one.
# Run as: cmake -DOPENSSL=<openssl> -DOUT=<folder> -P MakeCertificates.cmake
file(MAKE_DIRECTORY ${OUT})

function(openssl)
    execute_process(COMMAND ${OPENSSL} ${ARGN} WORKING_DIRECTORY ${OUT}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "openssl ${ARGN}: ${error}")
    endif()
endfunction()

set(key_options -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)

openssl(req -x509 ${key_options} -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Estacao teste CA"
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign")

# name: file name; subject: the certificate's name; serial: its serial number under the CA.
function(signed_by_ca name subject alt_name serial)
    file(WRITE ${OUT}/${name}.ext "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=${alt_name}\n")
    openssl(req -new ${key_options} -keyout ${name}.key -out ${name}.csr -subj "/CN=${subject}")
    openssl(x509 -req -in ${name}.csr -CA ca.pem -CAkey ca.key -set_serial ${serial} -days 3650
            -extfile ${name}.ext -out ${name}.pem)
endfunction()

signed_by_ca(server 127.0.0.1 IP:127.0.0.1 2)
signed_by_ca(other-name parceiro.invalid DNS:parceiro.invalid 3)
openssl(req -x509 ${key_options} -keyout self-signed.key -out self-signed.pem -days 3650 -subj "/CN=127.0.0.1"
        -addext "subjectAltName=IP:127.0.0.1")
